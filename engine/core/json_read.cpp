#include "engine/core/json_read.h"

#include <utility>
#include <vector>

namespace md {

using nlohmann::json;

std::string JsonError::Describe(const std::string& label) const {
  return tooDeep ? label + ": " + what() : label + ": not valid JSON (" + what() + ")";
}

nlohmann::json ParseJsonLimited(const std::string& text, int maxDepth) {
  return ParseJsonLimited(text, maxDepth, nullptr);
}

nlohmann::json ParseJsonLimited(const std::string& text, int maxDepth, const JsonMemberFn& member) {
  using Event = json::parse_event_t;
  bool topIsObject = false;
  std::string key;
  // The callback sees each value as it opens; refusing there stops the parse
  // before a deep document is ever built. At depth 1 of an object it sees
  // each key, then its value: a plain one whole, an array or object when it
  // closes.
  const json::parser_callback_t guard = [&](int depth, Event event, json& parsed) {
    if ((event == Event::object_start || event == Event::array_start) && depth >= maxDepth) {
      throw JsonError("nests deeper than " + std::to_string(maxDepth) + " levels", true);
    }
    if (!member) return true;
    if (depth == 0 && event == Event::object_start) topIsObject = true;
    if (depth != 1 || !topIsObject) return true;
    if (event == Event::key) {
      key = parsed.get<std::string>();
    } else if (event == Event::value || event == Event::object_end || event == Event::array_end) {
      member(key, parsed);
    }
    return true;
  };
  try {
    return json::parse(text, guard);
  } catch (const json::exception& e) {
    // parse_error for bad syntax, out_of_range for a number like 1e999.
    throw JsonError(e.what(), false);
  }
}

bool JsonDeeperThan(const nlohmann::json& j, int maxDepth) {
  std::vector<std::pair<const json*, int>> todo{{&j, 1}};
  while (!todo.empty()) {
    auto [cur, depth] = todo.back();
    todo.pop_back();
    if (!cur->is_structured()) continue;
    if (depth > maxDepth) return true;
    for (const json& child : *cur) {
      if (child.is_structured()) todo.emplace_back(&child, depth + 1);
    }
  }
  return false;
}

}  // namespace md
