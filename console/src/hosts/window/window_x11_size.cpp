/*
 * Reads and writes X11 window properties directly for two needs of the window's size: the minimum
 * size in its hints, and whether the window manager takes full screen requests. Each call builds a
 * short-lived Xlib object that gets the connection and window id from SDL afresh, so an id from
 * before SDL made the window anew is never used. The object's methods may run only after here()
 * has returned true. Without an X11 window or the library, hints are left alone and full screen
 * counts as carried out.
 */
#include "hosts/window/window_x11_size.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<X11/Xlib.h>)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#define CONSOLE_HAVE_XLIB 1
#endif

namespace console::window {

#if defined(CONSOLE_HAVE_XLIB)

namespace {

// The Xlib functions needed, from the library SDL has loaded for its X11 driver (the suite
// does not link it, and never loads it itself).
class Xlib {
public:
    explicit Xlib(SDL_Window* window) {
        SDL_SysWMinfo info;
        // SDL compares this version with its own before it fills the struct, so it must be set
        // first.
        SDL_VERSION(&info.version);
        if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
            return;
        // RTLD_NOLOAD gives a handle only if the library is already in the process, but still
        // counts as a reference, which the destructor gives back.
        library_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (!library_)
            return;
        const bool found = Find(intern_atom_, "XInternAtom") && Find(get_property_, "XGetWindowProperty") &&
                           Find(free_, "XFree") && Find(alloc_size_hints_, "XAllocSizeHints") &&
                           Find(get_normal_hints_, "XGetWMNormalHints") &&
                           Find(set_normal_hints_, "XSetWMNormalHints") && Find(flush_, "XFlush");
        // All or nothing: one missing function leaves display_ null, so here() is false and no
        // null pointer is called.
        if (found) {
            display_ = info.info.x11.display;
            window_ = info.info.x11.window;
        }
    }
    ~Xlib() {
        if (library_)
            dlclose(library_);
    }
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;

    bool here() const { return display_ != nullptr; }

    void SetMinimumSize(int min_w, int min_h) const {
        XSizeHints* hints = alloc_size_hints_();
        if (!hints)
            return;
        long given = 0;
        // Zero means the window has no such property yet: with no flags set, only the minimum
        // added below counts.
        if (!get_normal_hints_(display_, window_, hints, &given))
            hints->flags = 0;
        hints->min_width = min_w;
        hints->min_height = min_h;
        hints->flags |= PMinSize;
        set_normal_hints_(display_, window_, hints);
        free_(hints);
        // The request waits in Xlib's buffer until something sends it.
        flush_(display_);
    }

    // Whether the root window's _NET_SUPPORTED lists the atom named `name`.
    bool Supported(const char* name) const {
        const Atom supported = intern_atom_(display_, "_NET_SUPPORTED", False);
        const Atom wanted = intern_atom_(display_, name, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so this asks for up to 1024 atoms.
        constexpr long kMostAtoms = 1024;
        bool found = false;
        if (get_property_(display_, DefaultRootWindow(display_), supported, 0, kMostAtoms, False, XA_ATOM,
                          &type, &format, &count, &after, &data) == Success &&
            data && type == XA_ATOM && format == 32) {
            // Format 32 comes as longs, whatever their size.
            const auto* atoms = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count && !found; ++i)
                found = static_cast<Atom>(atoms[i]) == wanted;
        }
        // Outside the check above, since a property of another type can also come with memory to
        // free.
        if (data)
            free_(data);
        return found;
    }

private:
    template <typename F>
    bool Find(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(library_, name));
        return function != nullptr;
    }

    void* library_ = nullptr;
    // SDL's connection, borrowed and never closed here.
    Display* display_ = nullptr;
    ::Window window_ = 0;
    Atom (*intern_atom_)(Display*, const char*, Bool) = nullptr;
    int (*get_property_)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                         unsigned long*, unsigned char**) = nullptr;
    int (*free_)(void*) = nullptr;
    XSizeHints* (*alloc_size_hints_)() = nullptr;
    Status (*get_normal_hints_)(Display*, ::Window, XSizeHints*, long*) = nullptr;
    void (*set_normal_hints_)(Display*, ::Window, XSizeHints*) = nullptr;
    int (*flush_)(Display*) = nullptr;
};

}  // namespace

void SetMinimumSizeHint(SDL_Window* window, int min_w, int min_h) {
    const Xlib x(window);
    if (x.here())
        x.SetMinimumSize(min_w, min_h);
}

bool FullScreenIsCarriedOut(SDL_Window* window) {
    const Xlib x(window);
    return !x.here() || x.Supported("_NET_WM_STATE_FULLSCREEN");
}

#else

void SetMinimumSizeHint(SDL_Window*, int, int) {}
// True keeps the caller on SDL's own full screen.
bool FullScreenIsCarriedOut(SDL_Window*) {
    return true;
}

#endif

}  // namespace console::window
