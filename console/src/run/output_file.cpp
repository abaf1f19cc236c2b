#include "run/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace console {

namespace {

// The temporary files now open, by path, for a signal handler to remove: fixed storage,
// since a handler may not allocate. A run writes a handful of files at most.
struct TemporarySlot {
    volatile std::sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};
TemporarySlot g_slots[8];

int Register(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
        if (g_slots[i].used)
            continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].used = 1;
        return i;
    }
    return -1;
}

void Unregister(int slot) {
    if (slot >= 0)
        g_slots[slot].used = 0;
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The file an output path stands for: through links, also to a file that does not exist yet,
// and with its folder made absolute.
std::string Resolve(const std::string& path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        if (std::string real = RealPath(current); !real.empty())
            return real;
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char buffer[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), buffer, sizeof buffer - 1);
        if (length <= 0)
            break;
        const std::string next(buffer, static_cast<std::size_t>(length));
        current = next.front() == '/' ? next : Folder(current) + "/" + next;
    }
    if (std::string folder = RealPath(Folder(current)); !folder.empty())
        return (folder == "/" ? "" : folder) + "/" + BaseName(current);
    return current;
}

// The mode a new file gets from the process's umask. The browser build's C library starts with
// a umask of 0777, which would leave the page unable to read what a run wrote (a journal), so
// there no permission is masked off but write for others.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
#if defined(__EMSCRIPTEN__)
    return 0644;
#else
    return 0666 & ~mask;
#endif
}

}  // namespace

namespace detail {
void RemoveTemporaryFiles() {
    for (TemporarySlot& slot : g_slots)
        if (slot.used)
            unlink(slot.path);
}
}  // namespace detail

bool OutputFile::Open(const std::string& target, std::string& why) {
    Discard();
    target_ = target;
    // A link is followed, so that the file it points to is replaced and the link kept.
    resolved_ = Resolve(target);
    mode_t mode = NewFileMode();
    struct stat st {};
    if (stat(resolved_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            why = std::strerror(EISDIR);
            return false;
        }
        // A device or a pipe cannot be replaced by renaming, and must never be.
        if (!S_ISREG(st.st_mode)) {
            why = "not a regular file";
            return false;
        }
        mode = st.st_mode & 07777;
    }
    std::string name = Folder(resolved_) + "/." + BaseName(resolved_) + ".XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    temporary_ = std::move(name);
    slot_ = Register(temporary_);
    fchmod(fd, mode);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        why = std::strerror(errno);
        close(fd);
        Discard();
        return false;
    }
    error_ = 0;
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (!file_ || error_)
        return false;
    if (std::fwrite(data, 1, size, file_) != size) {
        error_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool OutputFile::FinishWriting(std::string& why) {
    if (!file_) {
        why = "the file was not opened";
        return false;
    }
    if (!error_ && std::fflush(file_) != 0)
        error_ = errno;
    // The data must be on the disk before the name points at it: after a crash the target is
    // then the old file or the whole new one.
    if (!error_ && fsync(fileno(file_)) != 0)
        error_ = errno;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (!error_ && closed != 0)
        error_ = errno;
    if (error_) {
        why = std::strerror(error_);
        Discard();
        return false;
    }
    return true;
}

void OutputFile::Placed(const std::string& folder_of) {
    Unregister(slot_);
    slot_ = -1;
    temporary_.clear();
    // The rename itself lasts once the folder is flushed too.
    const int folder = open(Folder(folder_of).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

bool OutputFile::Commit(std::string& why) {
    if (!FinishWriting(why))
        return false;
    if (std::rename(temporary_.c_str(), resolved_.c_str()) != 0) {
        error_ = errno;
        why = std::strerror(error_);
        Discard();
        return false;
    }
    Placed(resolved_);
    return true;
}

bool OutputFile::CommitNew(const std::function<std::string(int)>& name, std::string& why) {
    if (!FinishWriting(why))
        return false;
    for (int n = 1; n <= kMaxNames; ++n) {
        std::string path = name(n);
        const int failed = RenameNoReplace(temporary_, path);
        if (failed == EEXIST)
            continue;
        if (failed != 0) {
            error_ = failed;
            why = std::strerror(failed);
            Discard();
            return false;
        }
        target_ = resolved_ = std::move(path);
        Placed(resolved_);
        return true;
    }
    why = "no free name: " + std::to_string(kMaxNames) + " are taken";
    Discard();
    return false;
}

void OutputFile::Close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void OutputFile::Discard() {
    Close();
    if (!temporary_.empty()) {
        Unregister(slot_);
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    slot_ = -1;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Anything but a file system or kernel that cannot rename that way is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
#endif
    // A new link never replaces a name either; then the temporary name goes.
    if (link(from.c_str(), to.c_str()) != 0)
        return errno;
    unlink(from.c_str());
    return 0;
}

bool SameOutputFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return Resolve(a) == Resolve(b);
}

}  // namespace console
