#include "hosts/window/window_x11_errors.h"

#include <dlfcn.h>

#if __has_include(<X11/Xlib.h>)
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#define CONSOLE_HAVE_XLIB 1
#endif

#include <csignal>

namespace console::window {

#if defined(CONSOLE_HAVE_XLIB)

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using IoErrorHandler = int (*)(Display*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using ExitHandler = void (*)(Display*, void*);
using SetExitHandler = void (*)(Display*, ExitHandler, void*);

// The library SDL loads for X11; the suite does not link it.
void* g_xlib = nullptr;
SetErrorHandler g_set_handler = nullptr;
ErrorHandler g_previous = nullptr;
SetIoErrorHandler g_set_io_handler = nullptr;
IoErrorHandler g_previous_io = nullptr;
bool g_io_installed = false;

// The window being watched, and what has happened to it. Set from inside Xlib's calls.
Display* g_display = nullptr;
Window g_window = 0;
volatile std::sig_atomic_t g_fault = 0;  // an XFault

void Note(XFault fault) {
    if (g_fault == 0)
        g_fault = static_cast<std::sig_atomic_t>(fault);
}

// X_SendEvent, the request of SDL's wakeup (X11/Xproto.h).
constexpr unsigned char kSendEventRequest = 25;

int OnXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == kSendEventRequest)
        return 0;
    // A request for the window after another client destroyed it.
    if (g_window != 0 && error->resourceid == g_window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        Note(XFault::WindowDestroyed);
        return 0;
    }
    return g_previous ? g_previous(display, error) : 0;
}

// Xlib calls this first, then the connection's exit handler; both return, so that the call that
// met the loss returns an error. Nothing is printed: the run says in one line how it ended.
int OnIoError(Display*) {
    Note(XFault::DisplayLost);
    return 0;
}

void OnIoErrorExit(Display*, void*) {
    Note(XFault::DisplayLost);
}

}  // namespace

void TolerateStaleWakeups() {
    if (g_xlib)
        return;
    g_xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (!g_xlib)
        return;
    g_set_handler = reinterpret_cast<SetErrorHandler>(dlsym(g_xlib, "XSetErrorHandler"));
    g_set_io_handler = reinterpret_cast<SetIoErrorHandler>(dlsym(g_xlib, "XSetIOErrorHandler"));
    if (!g_set_handler || !g_set_io_handler) {
        dlclose(g_xlib);
        g_xlib = nullptr;
        return;
    }
    g_previous = g_set_handler(OnXError);
    g_fault = 0;
}

void WatchWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_xlib || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    g_display = info.info.x11.display;
    g_window = info.info.x11.window;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Without an exit handler for the connection, an I/O error handler that returns still ends
    // the process: Xlib's own stays.
    const auto set_exit = reinterpret_cast<SetExitHandler>(dlsym(g_xlib, "XSetIOErrorExitHandler"));
    if (!set_exit)
        return;
    set_exit(g_display, OnIoErrorExit, nullptr);
    g_previous_io = g_set_io_handler(OnIoError);
    g_io_installed = true;
}

void NoteWindowSystemEvent(const SDL_SysWMmsg* message) {
    if (!message || message->subsystem != SDL_SYSWM_X11 || g_window == 0)
        return;
    const XEvent& event = message->msg.x11.event;
    if (event.type == DestroyNotify && event.xdestroywindow.window == g_window)
        Note(XFault::WindowDestroyed);
}

int WindowConnectionFd() {
    return g_display ? ConnectionNumber(g_display) : -1;
}

XFault CurrentXFault() {
    return static_cast<XFault>(g_fault);
}

void RestoreXErrorHandler() {
    if (!g_xlib)
        return;
    g_set_handler(g_previous);
    if (g_io_installed)
        g_set_io_handler(g_previous_io);
    g_io_installed = false;
    g_display = nullptr;
    g_window = 0;
    dlclose(g_xlib);
    g_xlib = nullptr;
}

#else

void TolerateStaleWakeups() {}
void WatchWindow(SDL_Window*) {}
void NoteWindowSystemEvent(const SDL_SysWMmsg*) {}
int WindowConnectionFd() {
    return -1;
}
XFault CurrentXFault() {
    return XFault::None;
}
void RestoreXErrorHandler() {}

#endif

}  // namespace console::window
