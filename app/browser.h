#pragma once
// The program's side of the web page (browser build only): the page's life
// around the frame loop. The page itself (tools/web/) loads the saved state
// and the settings before the program starts and turns its address's
// parameters into the command line.
#include <string>

namespace md {

// The loop has started: the page shows the canvas, and a hidden or closed
// page saves the preference store as a normal exit does.
void BrowserRunStarted();
// Before each frame: the saved state goes to persistent storage after a save.
void BrowserFrame();
// The run is over (--stages, --quit-after): save as on a normal exit and tell
// the page.
void BrowserRunEnded(int code);
// A replay of the run was written to `path` (--record): the page offers it
// for download.
void BrowserReplayWritten(const std::string& path);

}  // namespace md
