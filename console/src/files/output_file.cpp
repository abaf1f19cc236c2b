#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string_view>

namespace console {

namespace {

// The named temporary files now open, by path, for a signal handler to remove: fixed storage,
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

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The file an output path stands for: every link in it followed, also a last one to a file that
// does not exist yet, with the folders made absolute, as the kernel walks a path. Where a folder
// is missing the rest of the path is kept as it stands, for the opening to report. False, with
// why, for a link that may not be followed (MayFollowLink) or too many links.
bool Resolve(const std::string& path, std::string& resolved, std::string& why) {
    std::deque<std::string> rest;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        rest.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    resolved.assign(1, '/');
    if (path.empty() || path.front() != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            resolved = path;
            return true;
        }
        resolved = cwd;
    }
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            resolved = Folder(resolved);
            continue;
        }
        const std::string next = Joined(resolved, name);
        struct stat st {};
        const bool exists = lstat(next.c_str(), &st) == 0;
        if (!exists || !S_ISLNK(st.st_mode)) {
            resolved = next;
            if (!rest.empty() && (!exists || !S_ISDIR(st.st_mode))) {
                // Nothing further to resolve: the opening reports the missing folder.
                for (const std::string& part : rest)
                    if (!part.empty())
                        resolved += "/" + part;
                return true;
            }
            continue;
        }
        struct stat folder {};
        if (stat(resolved.c_str(), &folder) == 0 &&
            !MayFollowLink(LinkOwners{st.st_uid, folder.st_uid, folder.st_mode}, geteuid())) {
            why = "the link '" + next + "' is another user's, in a shared folder: not followed";
            return false;
        }
        char buffer[PATH_MAX];
        const ssize_t length = readlink(next.c_str(), buffer, sizeof buffer - 1);
        if (++links > 40 || length <= 0) {
            why = std::strerror(length < 0 ? errno : length == 0 ? ENOENT : ELOOP);
            return false;
        }
        const std::string target(buffer, static_cast<std::size_t>(length));
        if (target.front() == '/')
            resolved.assign(1, '/');
        // The link's own parts come before the rest of the path.
        std::deque<std::string> parts;
        for (std::size_t start = 0; start <= target.size();) {
            const std::size_t slash = std::min(target.find('/', start), target.size());
            parts.push_back(target.substr(start, slash - start));
            start = slash + 1;
        }
        rest.insert(rest.begin(), parts.begin(), parts.end());
    }
    return true;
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

// Six characters for a temporary name, different at every call.
std::string RandomLetters() {
    static std::uint64_t calls = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
                      static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(getpid()) << 40) ^
                      (++calls * 0x9E3779B97F4A7C15u);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters(6, 'x');
    for (char& c : letters) {
        c = kLetters[x % 62];
        x /= 62;
    }
    return letters;
}

}  // namespace

std::string TemporaryPrefix(const std::string& base) {
    std::size_t cut = std::min(base.size(), kTemporaryBaseBytes);
    // Not inside a UTF-8 character: its continuation bytes are 10xxxxxx.
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    std::string prefix(1, '.');
    prefix.append(base, 0, cut);
    prefix += '.';
    return prefix;
}

std::string PartialName(const std::string& base) {
    constexpr std::string_view kSuffix = ".partial";
    constexpr std::size_t kLongestName = 255;
    std::size_t cut = std::min(base.size(), kLongestName - kSuffix.size());
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    return base.substr(0, cut) + std::string(kSuffix);
}

bool MayFollowLink(const LinkOwners& owners, uid_t user) {
    const bool shared = (owners.folder_mode & S_ISVTX) && (owners.folder_mode & S_IWOTH);
    return !shared || owners.link == user || owners.link == owners.folder;
}

namespace detail {
void RemoveTemporaryFiles() {
    for (TemporarySlot& slot : g_slots)
        if (slot.used)
            unlink(slot.path);
}
}  // namespace detail

bool OutputFile::Open(const std::string& target, std::string& why, Staging staging) {
    Discard();
    target_ = target;
    // A link is followed, so that the file it points to is replaced and the link kept.
    if (!Resolve(target, resolved_, why))
        return false;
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
#if !defined(__EMSCRIPTEN__)
        // What the user may not write (a read-only file, another user's) is not replaced
        // either, although the folder would allow the rename: as a shell's redirection.
        if (faccessat(AT_FDCWD, resolved_.c_str(), W_OK, AT_EACCESS) != 0) {
            why = std::strerror(errno);
            return false;
        }
#endif
        mode = st.st_mode & 07777;
    }
    return Create(Folder(resolved_), BaseName(resolved_), mode, staging, why);
}

bool OutputFile::OpenForNewName(const std::string& first_name, std::string& why) {
    Discard();
    target_ = resolved_ = first_name;
    return Create(Folder(first_name), BaseName(first_name), NewFileMode(), Staging::Unnamed, why);
}

bool OutputFile::Create(const std::string& folder, const std::string& base, mode_t mode,
                        [[maybe_unused]] Staging staging, std::string& why) {
    base_ = base;
    int fd = -1;
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    // A file system without such files, or a kernel older than them (which takes the flag for
    // O_DIRECTORY), gets the named form; so does any other failure, which the named form then
    // reports as it always has (a folder that was removed is "No such file or directory" there).
    // Such a file gets its name through /proc (LinkUnnamed): without /proc, the named form.
    if (staging == Staging::Unnamed && access("/proc/self/fd", X_OK) == 0)
        fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#endif
    if (fd < 0 && staging == Staging::Named) {
        std::string name = Joined(folder, PartialName(base));
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            why = errno != EEXIST ? std::strerror(errno)
                                  : "'" + name +
                                        "' is there, the journal of a run that was cut off: replay it, "
                                        "or remove it";
            return false;
        }
        temporary_ = std::move(name);
        slot_ = Register(temporary_);
    } else if (fd < 0) {
        std::string name = Joined(folder, TemporaryPrefix(base) + "XXXXXX");
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            why = std::strerror(errno);
            return false;
        }
        temporary_ = std::move(name);
        slot_ = Register(temporary_);
    }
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

bool OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (!file_ || error_)
        return false;
    if (std::fflush(file_) != 0) {
        error_ = errno ? errno : EIO;
        return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fileno(file_), bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error_ = written < 0 && errno ? errno : EIO;
            return false;
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool OutputFile::Truncate(std::uint64_t size) {
    if (!file_ || error_)
        return false;
    if (std::fflush(file_) != 0 || ftruncate(fileno(file_), static_cast<off_t>(size)) != 0) {
        error_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool OutputFile::Fail(int error, std::string& why) {
    error_ = error;
    why = std::strerror(error);
    Discard();
    return false;
}

bool OutputFile::Flush(std::string& why) {
    if (!file_) {
        why = "the file was not opened";
        return false;
    }
    if (!error_ && std::fflush(file_) != 0)
        error_ = errno;
    // The data must be on the disk before a name points at it: after a crash the target is
    // then the old file or the whole new one.
    if (!error_ && fsync(fileno(file_)) != 0)
        error_ = errno;
    if (error_)
        return Fail(error_, why);
    return true;
}

int OutputFile::LinkUnnamed(const std::string& path) const {
    // Through /proc, which any user may do (a link from the descriptor itself, AT_EMPTY_PATH,
    // needs a privilege).
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(file_));
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

void OutputFile::Placed(const std::string& folder_of) {
    Close();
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
    if (!Flush(why))
        return false;
    if (temporary_.empty()) {
        // A name of its own first, beside the target: only a rename replaces a file atomically.
        for (int tries = 0; temporary_.empty(); ++tries) {
            std::string name = Joined(Folder(resolved_), TemporaryPrefix(base_) + RandomLetters());
            const int failed = LinkUnnamed(name);
            if (failed != 0 && (failed != EEXIST || tries == 100))
                return Fail(failed, why);
            if (failed == 0) {
                temporary_ = std::move(name);
                slot_ = Register(temporary_);
            }
        }
    }
    if (std::rename(temporary_.c_str(), resolved_.c_str()) != 0)
        return Fail(errno, why);
    Placed(resolved_);
    return true;
}

bool OutputFile::CommitNew(const std::function<std::string(int)>& name, std::string& why) {
    if (!Flush(why))
        return false;
    for (int n = 1; n <= kMaxNames; ++n) {
        std::string path = name(n);
        // A link never replaces a name, nor does this rename.
        const int failed = temporary_.empty() ? LinkUnnamed(path) : RenameNoReplace(temporary_, path);
        if (failed == EEXIST)
            continue;
        if (failed != 0)
            return Fail(failed, why);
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
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // A path that cannot be resolved is refused with its own reason when it is opened.
    std::string ra, rb, why;
    return Resolve(a, ra, why) && Resolve(b, rb, why) && ra == rb;
}

bool FindSameFile(const NamedFile* files, std::size_t count, std::size_t& first, std::size_t& second) {
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            const std::string &a = *files[i].path, &b = *files[j].path;
            if ((files[i].output || files[j].output) && !a.empty() && !b.empty() && SameOutputFile(a, b)) {
                first = i;
                second = j;
                return true;
            }
        }
    }
    return false;
}

}  // namespace console
