#include "run/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace console {

void TakeClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: fd itself, since the ones below it are open by now.
        int taken = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (taken < 0)
            taken = open("/", O_RDONLY | O_DIRECTORY);
        if (taken >= 0 && taken != fd) {
            // Not the number wanted (cannot happen while 0 to fd - 1 are open): give it back.
            dup2(taken, fd);
            close(taken);
        }
    }
}

}  // namespace console
