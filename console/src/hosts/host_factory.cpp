// The back-end the run's options name. Which back-ends a build has, and which one runs without
// --headless, are the console's compile definitions (console/CMakeLists.txt).
#include "hosts/backend.h"
#include "run/run.h"

namespace console {

HostKind DefaultHostKind() {
    return HostKind::CONSOLE_DEFAULT_HOST;
}

std::unique_ptr<Backend> CreateBackend(Run& run, std::string& error) {
    switch (run.options().kind) {
    case HostKind::Headless: return CreateHeadlessBackend(run, error);
    case HostKind::Window:
#if CONSOLE_WINDOW_HOST
        return CreateWindowBackend(run, error);
#else
        error = "this build has no window host; run with --headless";
        return nullptr;
#endif
    case HostKind::Web:
#if CONSOLE_WEB_HOST
        return CreateWebBackend(run, error);
#else
        error = "this build has no web host; run with --headless";
        return nullptr;
#endif
    }
    error = "no such host";
    return nullptr;
}

}  // namespace console
