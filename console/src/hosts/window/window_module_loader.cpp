// The shared library's window module: loaded the first time a run asks for a window, from the
// folder of libconsole itself (as it was found: a build tree, an installed prefix wherever it
// was moved, the Debian package), never from the loader's search path, and kept for the rest of
// the process. A module of another build is refused before anything of it is called.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "hosts/window/window_module.h"

namespace console::window {

namespace {

constexpr const char* kHint = "; use --headless to run without one";

// The folder of the file this function was loaded from, or "" when it cannot be told.
std::string LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname)
        return "";
    char resolved[PATH_MAX];
    const std::string path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

struct Loaded {
    const WindowModule* module = nullptr;
    std::string error;
};

Loaded Load() {
    Loaded loaded;
    const std::string path = LibraryFolder() + "/" CONSOLE_WINDOW_MODULE_PATH;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        loaded.error = std::string("cannot open a window: the window module cannot be loaded (") +
                       (why ? why : path.c_str()) + ")" + kHint;
        return loaded;
    }
    const auto* module = static_cast<const WindowModule*>(dlsym(handle, "console_window_module"));
    if (!module || !module->build) {
        loaded.error = "cannot open a window: " + path + " is not a window module of the console" + kHint;
        dlclose(handle);
        return loaded;
    }
    if (std::string(module->build) != CONSOLE_WINDOW_MODULE_BUILD) {
        loaded.error = "cannot open a window: the window module " + path + " is of another build (" +
                       module->build + ", this library is " CONSOLE_WINDOW_MODULE_BUILD ")" + kHint;
        dlclose(handle);
        return loaded;
    }
    // Never closed: SDL keeps threads and handlers of its own until the process ends.
    loaded.module = module;
    return loaded;
}

}  // namespace

const WindowModule* LoadWindowModule(std::string& error) {
    static const Loaded loaded = Load();
    if (!loaded.module)
        error = loaded.error;
    return loaded.module;
}

}  // namespace console::window
