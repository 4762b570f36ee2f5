#include "engine/core/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <stdexcept>

#include "engine/core/file_read.h"

namespace md {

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
  return known;
}

}  // namespace md
