#include "hosts/window/window_x11_errors.h"

#include <dlfcn.h>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#define CONSOLE_HAVE_XLIB 1
#endif

namespace console::window {

#if defined(CONSOLE_HAVE_XLIB)

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

void* g_xlib = nullptr;
SetErrorHandler g_set_handler = nullptr;
ErrorHandler g_previous = nullptr;

// X_SendEvent, the request of SDL's wakeup (X11/Xproto.h).
constexpr unsigned char kSendEventRequest = 25;

int OnXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == kSendEventRequest)
        return 0;
    return g_previous ? g_previous(display, error) : 0;
}

}  // namespace

void TolerateStaleWakeups() {
    if (g_xlib)
        return;
    // The library SDL loads for X11; the suite does not link it.
    g_xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (!g_xlib)
        return;
    g_set_handler = reinterpret_cast<SetErrorHandler>(dlsym(g_xlib, "XSetErrorHandler"));
    if (!g_set_handler) {
        dlclose(g_xlib);
        g_xlib = nullptr;
        return;
    }
    g_previous = g_set_handler(OnXError);
}

void RestoreXErrorHandler() {
    if (!g_xlib)
        return;
    g_set_handler(g_previous);
    dlclose(g_xlib);
    g_xlib = nullptr;
}

#else

void TolerateStaleWakeups() {}
void RestoreXErrorHandler() {}

#endif

}  // namespace console::window
