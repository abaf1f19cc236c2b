/*
 * Judges from the window's display system whether a GPU could draw for it. MayAccelerate asks SDL
 * which system that is, then checks an X server's extensions or, for Wayland, looks for a render
 * node; where it cannot tell, the answer is true.
 */
#include "hosts/window/accelerated_display.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <glob.h>

#include <initializer_list>

namespace console::window {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Through the Xlib that SDL's X11 driver has loaded: the suite does not link it.
bool XServerRendersDirectly(Display* display) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process; that handle holds
    // a reference, which dlclose drops.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return true;
    using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
    const auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
    bool direct = !query;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (query && query(display, extension, &opcode, &event, &error))
            direct = true;
    }
    dlclose(xlib);
    return direct;
}
#endif

bool HasRenderNode() {
    glob_t found{};
    const bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

}  // namespace

bool MayAccelerate(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version to know the layout of the struct, so it must be set before the
    // query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info))
        return true;
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11: return XServerRendersDirectly(info.info.x11.display);
#endif
    case SDL_SYSWM_WAYLAND: return HasRenderNode();
    default: return true;
    }
}

}  // namespace console::window
