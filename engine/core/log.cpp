/*
 * Makes outside text fit for a log line and installs the program's default logger. LogUrl cuts an
 * address down first and passes the result through LogValue, so both share one length limit and
 * one set of escapes. InitLogging gets its level from ParseLogLevel and holds problems back until
 * the new logger can report them.
 */
#include "engine/core/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <stdexcept>

#include "engine/core/file_read.h"

namespace md {

std::string LogValue(std::string_view text, size_t max) {
  size_t keep = text.size();
  if (keep > max) {
    // text[keep] is the first byte dropped. With max 200 and a three-byte character at 199 to 201,
    // byte 200 is a continuation, so keep falls to 199.
    keep = max;
    // Back to the start of a UTF-8 character.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string out;
  out.reserve(keep + 32);
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < keep; ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
    // control characters.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(char(c));
    }
  }
  if (keep < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string LogUrl(std::string_view url) {
  // Nothing after a query or a fragment mark is shown.
  std::string_view shown = url.substr(0, std::min(url.find('?'), url.find('#')));
  const size_t scheme = shown.find("://");
  if (scheme == std::string_view::npos) return LogValue(shown);
  const size_t hostStart = scheme + 3;
  // With no slash after the host, find gives npos; the length replaces it, since substr throws on
  // a start past the end.
  const size_t pathStart = std::min(shown.find('/', hostStart), shown.size());
  std::string_view authority = shown.substr(hostStart, pathStart - hostStart);
  // "user:password@host:port" -> "host:port"
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  std::string out(shown.substr(0, hostStart));
  out += authority;
  out += shown.substr(pathStart);
  return LogValue(out);
}

bool ParseLogLevel(const std::string& name, spdlog::level::level_enum& out) {
  static const std::pair<const char*, spdlog::level::level_enum> kLevels[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},   {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},
  };
  for (auto& [n, l] : kLevels) {
    if (name == n) {
      out = l;
      return true;
    }
  }
  // `out` is left untouched here, which lets InitLogging preset info as its fallback.
  return false;
}

bool InitLogging(const std::filesystem::path& logFile, const std::string& level) {
  spdlog::level::level_enum lvl = spdlog::level::info;
  bool known = ParseLogLevel(level, lvl);
  std::vector<spdlog::sink_ptr> sinks;
  sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
  std::string fileError;
  try {
    if (logFile.has_parent_path()) std::filesystem::create_directories(logFile.parent_path());
    // A FIFO there would hold the start until something reads it.
    if (const std::string what = NotARegularFile(logFile); !what.empty())
      throw std::runtime_error(what);
    // The sink opens the file as it is constructed and throws on failure, leaving the console as
    // the only sink.
    sinks.push_back(
        std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFile.string(), /*truncate=*/true));
  } catch (const std::exception& e) {
    fileError = e.what();
  }
  auto logger = std::make_shared<spdlog::logger>("main", sinks.begin(), sinks.end());
  logger->set_level(lvl);
  logger->flush_on(spdlog::level::warn);
  logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
  spdlog::set_default_logger(logger);
  if (!fileError.empty())
    spdlog::warn("cannot write the log file {}: {}", logFile.string(), fileError);
  if (!known) spdlog::warn("unknown log level '{}', using info", level);
  // Reports on the level name alone; a log file that failed to open does not change it.
  return known;
}

}  // namespace md
