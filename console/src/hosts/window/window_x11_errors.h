#pragma once
// The X11 faults the window host must survive, or turn into a clean end of the run.
//
// - A stale wakeup. SDL 2.26 wakes a waiting event loop by sending a message to its window over
//   a second connection to the X server. When a key ends the run, that message can reach the
//   server after the window is gone, and Xlib's default error handler ends the process for the
//   BadWindow that follows, status 1 for a run that ended normally. That error is harmless: it
//   is ignored.
// - The connection lost: the X server gone, or the connection killed (`xdotool windowkill`).
//   Xlib's own handlers print their message and end the process, the run's files unwritten.
//   Here Xlib's I/O error handler and the window connection's exit handler
//   (XSetIOErrorExitHandler, libX11 1.7.1 and later) only note the loss and return, so that the
//   call that met it returns an error instead; the host then makes no more calls of SDL (whose
//   teardown could wait for ever on the dead connection) and the run ends with its files. Where
//   libX11 has no exit handler, an I/O error handler that returns ends the process anyway: there
//   Xlib's own handler is left in place.
// - The window destroyed by another client (XDestroyWindow): its DestroyNotify, or an error that
//   names it as a window or drawable that does not exist (a frame or a title sent before the
//   host knew) is noted, and such errors are ignored.
//
// Every other error goes to the handler that was there before.

struct SDL_Window;
struct SDL_SysWMmsg;

namespace console::window {

// Installs the error filter where Xlib is installed. Before SDL_Init: SDL keeps the handler it
// finds as the one to pass errors to, and puts it back when it quits.
void TolerateStaleWakeups();
// Once the window is open: notes the loss of its connection and its destruction from now on.
void WatchWindow(SDL_Window* window);
// A window-system event of SDL's (SDL_SYSWMEVENT): its destruction is noted.
void NoteWindowSystemEvent(const SDL_SysWMmsg* message);

// The descriptor of the watched window's connection, for a wait of the host's own (-1: no X11
// window is watched).
int WindowConnectionFd();

enum class XFault { None, DisplayLost, WindowDestroyed };
// What has happened to the window or its connection so far; the first fault stays.
XFault CurrentXFault();

// Puts the handlers that were there before back (after SDL_Quit, or in its stead once the
// connection is lost).
void RestoreXErrorHandler();

}  // namespace console::window
