#pragma once
// Logging: spdlog's default logger, writing to the console and to a log file
// (the program names it) once InitLogging has run.
#include <spdlog/spdlog.h>

#include <filesystem>
#include <string>

namespace md {

// Replaces the default logger with console + file sinks; the file is
// truncated and its folder made. `level` is one of trace, debug, info, warn,
// error; returns false (and keeps info) when unknown.
bool InitLogging(const std::filesystem::path& logFile, const std::string& level);

// Parses a level name; nullopt-like false when the name is not a level.
bool ParseLogLevel(const std::string& name, spdlog::level::level_enum& out);

}  // namespace md
