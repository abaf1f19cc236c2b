#pragma once
// One X11 error the window host must survive.
//
// SDL 2.26 wakes a waiting event loop by sending a message to its window over a second
// connection to the X server. When a key ends the run, that message can reach the server after
// the window is gone, and Xlib's default error handler ends the process for the BadWindow that
// follows, status 1 for a run that ended normally. That error is harmless: it is ignored, every
// other one goes to the handler that was there before.

namespace console::window {

// Installs the filter where Xlib is installed. Before SDL_Init: SDL keeps the handler it finds
// as the one to pass errors to, and puts it back when it quits.
void TolerateStaleWakeups();
// Puts the handler that was there before back (after SDL_Quit).
void RestoreXErrorHandler();

}  // namespace console::window
