#pragma once
// The program's side of the web page (browser build only): the page's life
// around the frame loop. The page itself (tools/web/) loads the saved state
// and the settings before the program starts, turns its address's
// parameters into the command line, and keeps the canvas's drawing buffer
// at the size it shows times the render scale, with the safe-area insets
// in Module.mdLayout.
#include <string>

namespace md {

// The canvas's drawing buffer size the page chose before the program
// started (the window opens at it).
void BrowserCanvasSize(int* width, int* height);
// The loop has started: the page shows the canvas, and a hidden or closed
// page saves the preference store as a normal exit does; a lost WebGL
// context pauses the game until the browser gives it back.
void BrowserRunStarted();
// Before each frame: the saved state goes to persistent storage after a
// save, the page's safe-area insets reach the screen, and a restored WebGL
// context gets its GL objects rebuilt. False while the game is paused for a
// lost context (no frame is drawn then).
bool BrowserFrame();
// After the first frame has been drawn: the page takes its loading screen away.
void BrowserFirstFrame();
// Whether the page wants the game paused (hidden, or its context lost).
bool BrowserWantsPause();
// The run is over (--stages, --quit-after): save as on a normal exit and tell
// the page.
void BrowserRunEnded(int code);
// A replay of the run was written to `path` (--record): the page offers it
// for download.
void BrowserReplayWritten(const std::string& path);

}  // namespace md
