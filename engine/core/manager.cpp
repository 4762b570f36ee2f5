#include "engine/core/manager.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeindex>

#include "engine/core/registry.h"

namespace md {

void ManagerMissing(const std::type_info& type) {
  const ComponentType* t = ComponentRegistry::Get().Find(std::type_index(type));
  const std::string what =
      std::string(t ? t->name : type.name()) + " is needed here and the scene has none awake";
  // In the log for the record, and on the error stream for whoever ran it.
  spdlog::critical("{}", what);
  spdlog::default_logger()->flush();
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace md
