// Built when the SDL2 window host is not: a window cannot be opened.
#include "host.h"

namespace console {

std::unique_ptr<Host> CreateWindowHost(const HostOptions&, std::string& error) {
    error = "this build has no window host; run with --headless";
    return nullptr;
}

}  // namespace console
