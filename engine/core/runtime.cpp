/*
 * Keeps the program's settings, start-up hooks and gauges in function-local statics built on first
 * use, so code that registers during static initialisation in another source file finds the
 * container ready.
 */
#include "engine/core/runtime.h"

#include <map>
#include <vector>

namespace md {

RunSettings& Settings() {
  static RunSettings s;
  return s;
}

std::string EnvName(const std::string& name) {
  const std::string& prefix = Settings().envPrefix;
  return prefix.empty() ? std::string() : prefix + name;
}

namespace {
std::vector<std::pair<std::string, std::function<void()>>>& Hooks() {
  static std::vector<std::pair<std::string, std::function<void()>>> h;
  return h;
}
struct Gauge {
  std::function<double()> read;
  const void* owner = nullptr;
};
std::map<std::string, Gauge, std::less<>>& Gauges() {
  static std::map<std::string, Gauge, std::less<>> g;
  return g;
}
}  // namespace

void RegisterStartupHook(const std::string& name, std::function<void()> fn) {
  Hooks().emplace_back(name, std::move(fn));
}

void RunStartupHooks() {
  for (auto& [name, fn] : Hooks()) fn();
}

void SetGauge(const std::string& name, std::function<double()> fn, const void* owner) {
  Gauge& g = Gauges()[name];
  g.read = std::move(fn);
  // An empty function clears the owner too, so a later DropGauges has nothing to match.
  g.owner = g.read ? owner : nullptr;
}

void DropGauges(const void* owner) {
  if (!owner) return;
  for (auto& [name, g] : Gauges()) {
    // Reset in place, since erasing would invalidate the loop's iterator; ReadGauge then finds no
    // function and returns its fallback.
    if (g.owner == owner) g = Gauge{};
  }
}

double ReadGauge(const std::string& name, double fallback) {
  auto it = Gauges().find(name);
  return it != Gauges().end() && it->second.read ? it->second.read() : fallback;
}

}  // namespace md
