// The window module linked into the internal static library (the tests, the benchmarks): no
// loading, the module's own objects are there.
#include "hosts/window/window_module.h"

namespace console::window {

const WindowModule* LoadWindowModule(std::string&) {
    return &console_window_module;
}

}  // namespace console::window
