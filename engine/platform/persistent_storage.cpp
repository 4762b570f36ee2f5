#include "engine/platform/persistent_storage.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#include <sys/stat.h>

#include <string>

#include "engine/core/runtime.h"
#endif

namespace md::platform {

#if defined(__EMSCRIPTEN__)

void PersistDataDir(const char* why) {
  // The page's side (tools/web/pre.js) runs one write at a time and queues
  // one more when asked during a write.
  EM_ASM(
      {
        if (Module.mdPersist) Module.mdPersist(UTF8ToString($0));
      },
      why);
}

void PersistAfterSave() {
  static std::string file;
  static struct stat last = {};
  static bool looked = false;
  if (file.empty()) file = (Settings().dataDir / "prefs.json").string();
  struct stat now = {};
  if (stat(file.c_str(), &now) != 0) {
    looked = true;  // none yet: the first save is a change
    return;
  }
  // A save writes a new file and renames it over the old one.
  const bool changed = now.st_ino != last.st_ino || now.st_size != last.st_size ||
                       now.st_mtim.tv_sec != last.st_mtim.tv_sec ||
                       now.st_mtim.tv_nsec != last.st_mtim.tv_nsec;
  last = now;
  if (changed && looked) PersistDataDir("saved state");
  looked = true;
}

#else

void PersistDataDir(const char*) {}
void PersistAfterSave() {}

#endif

}  // namespace md::platform
