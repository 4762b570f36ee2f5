#pragma once
// The data directory outlives the program. On the desktop its files are on
// disk as soon as they are written. In the browser build the directory lives
// in the page's memory and is kept in the browser's persistent storage
// (IndexedDB): the page loads it before the program starts, and the program
// writes it back after each save of the preference store and when the page
// is hidden or closed.
namespace md::platform {

// Writes the data directory back to persistent storage (nothing to do on the
// desktop). `why` names the occasion in the page's log.
void PersistDataDir(const char* why);

// Once a frame: writes back when the preference store's file changed since
// the last look.
void PersistAfterSave();

}  // namespace md::platform
