// The host chosen by kind. Which hosts a build has, and which one runs without --headless, are
// the console target's compile definitions (console/CMakeLists.txt, web/console.cmake).
#include "hosts/host.h"

namespace console {

HostKind DefaultHostKind() { return HostKind::CONSOLE_DEFAULT_HOST; }

std::unique_ptr<Host> CreateHost(const HostOptions& options, std::string& error) {
    switch (options.kind) {
    case HostKind::Headless:
        return CreateHeadlessHost(options, error);
    case HostKind::Window:
#if CONSOLE_WINDOW_HOST
        return CreateWindowHost(options, error);
#else
        error = "this build has no window host; run with --headless";
        return nullptr;
#endif
    case HostKind::Web:
#if CONSOLE_WEB_HOST
        return CreateWebHost(options, error);
#else
        error = "this build has no web host; run with --headless";
        return nullptr;
#endif
    }
    error = "no such host";
    return nullptr;
}

}  // namespace console
