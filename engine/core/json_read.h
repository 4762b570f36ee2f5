#pragma once
// JSON from outside the program (scene files, settings, saves, what a server
// sends) is parsed with a cap on its nesting: the library copies, compares
// and prints documents recursively, so a deep document would exhaust the
// stack in code far from where it was read.
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace md {

// Deeper than any file the game writes or reads needs.
inline constexpr int kMaxJsonDepth = 64;

struct JsonTooDeep : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses `text`; throws nlohmann::json::parse_error for bad JSON and
// JsonTooDeep ("nests deeper than 64 levels") for a document deeper than
// `maxDepth` arrays and objects.
nlohmann::json ParseJsonLimited(const std::string& text, int maxDepth = kMaxJsonDepth);

// True when `j` holds arrays and objects nested deeper than `maxDepth`
// (walked without recursion).
bool JsonDeeperThan(const nlohmann::json& j, int maxDepth = kMaxJsonDepth);

}  // namespace md
