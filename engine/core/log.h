#pragma once
// Logging: spdlog's default logger, writing to the console and to a log file
// (the program names it) once InitLogging has run.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace md {

// Replaces the default logger with console + file sinks; the file is
// truncated and its folder made. `level` is one of trace, debug, info, warn,
// error; returns false (and keeps info) when unknown.
bool InitLogging(const std::filesystem::path& logFile, const std::string& level);

// Parses a level name; nullopt-like false when the name is not a level.
bool ParseLogLevel(const std::string& name, spdlog::level::level_enum& out);

// A value from outside (an address, a name from a settings file) as a log
// line shows it: at most `max` bytes of it, cut at a character's start with
// the whole length noted ("abc... (10485760 bytes)"), and control characters
// written as escapes ("\n", "\x1b"), so that a value can neither flood the
// log nor begin a line of its own.
inline constexpr size_t kLogValueMax = 200;
std::string LogValue(std::string_view text, size_t max = kLogValueMax);

// An address as a log line shows it: scheme, host, port and path, without
// the user information ("user:secret@"), the query or the fragment, which
// may carry credentials or tokens; then shortened as LogValue.
std::string LogUrl(std::string_view url);

}  // namespace md
