#pragma once
// JSON from outside the program (scene files, settings, saves, what a server
// sends) is parsed with a cap on its nesting: the library copies, compares
// and prints documents recursively, so a deep document would exhaust the
// stack in code far from where it was read.
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace md {

// Deeper than any file the game writes or reads needs.
inline constexpr int kMaxJsonDepth = 64;

// Text that is no acceptable JSON document: what() is the library's message
// (bad syntax, a number beyond a double) or "nests deeper than 64 levels".
struct JsonError : std::runtime_error {
  JsonError(const std::string& what, bool deep) : std::runtime_error(what), tooDeep(deep) {}
  bool tooDeep;
  // "<label>: not valid JSON (<what>)" or "<label>: nests deeper than ...".
  std::string Describe(const std::string& label) const;
};

// Parses `text`; throws JsonError for bad JSON and for a document deeper
// than `maxDepth` arrays and objects. Nothing else escapes.
nlohmann::json ParseJsonLimited(const std::string& text, int maxDepth = kMaxJsonDepth);

// As above; when the document is an object, `member` also sees each of its
// members in the order written, a repeated key every time it appears (the
// document returned keeps only one value for it).
using JsonMemberFn = std::function<void(const std::string& key, const nlohmann::json& value)>;
nlohmann::json ParseJsonLimited(const std::string& text, int maxDepth, const JsonMemberFn& member);

// True when `j` holds arrays and objects nested deeper than `maxDepth`
// (walked without recursion).
bool JsonDeeperThan(const nlohmann::json& j, int maxDepth = kMaxJsonDepth);

}  // namespace md
