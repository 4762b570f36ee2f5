#include "engine/core/json_read.h"

#include <utility>
#include <vector>

namespace md {

using nlohmann::json;

std::string JsonError::Describe(const std::string& label) const {
  return tooDeep ? label + ": " + what() : label + ": not valid JSON (" + what() + ")";
}

nlohmann::json ParseJsonLimited(const std::string& text, int maxDepth) {
  // The callback sees each value as it opens; refusing there stops the parse
  // before a deep document is ever built.
  const json::parser_callback_t guard = [maxDepth](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= maxDepth) {
      throw JsonError("nests deeper than " + std::to_string(maxDepth) + " levels", true);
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
