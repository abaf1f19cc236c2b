#pragma once
// Files the suite writes (snapshots, recordings, journals): whole or not at all.
//
// The bytes go to a temporary file in the target's folder, and only a complete file, flushed to
// the disk, is renamed over the target (rename is atomic on POSIX), so the user's file at the
// target is either the old one or a complete new one, never truncated, cut or removed. The
// temporary file has no name where the file system allows it (O_TMPFILE): it gets one only at
// the commit, so that a process killed outright leaves nothing behind. Elsewhere it is a hidden
// file with a short name (TemporaryPrefix), removed by a run that ends before writing and by a
// second signal (run/termination_signals.h). A file whose bytes so far must outlast a process
// killed outright (the journal written as the run goes) waits under a documented name instead,
// PartialName.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace console {

class OutputFile {
public:
    // Where the bytes wait until the commit.
    enum class Staging {
        // Without a name where the file system has such files, so that a process killed
        // outright leaves nothing; elsewhere under a hidden name beside the target.
        Unnamed,
        // Under the documented name PartialName(target) beside the target (temporary_name()),
        // created only where no file has that name (a killed run's file is never replaced): for
        // a file whose bytes so far must outlast a process killed outright, the journal written
        // as the run goes. The commit renames it over the target; a run that ends without
        // committing it removes it, as a second signal does.
        Named,
    };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Discard(); }

    // Creates the temporary file for target; false with why (the reason alone) when the target
    // cannot be written: a missing or unwritable folder, a directory, a device, a file the user
    // may not write (a read-only one), a link another user planted in a shared folder.
    bool Open(const std::string& target, std::string& why, Staging staging = Staging::Unnamed);
    // For a file that takes the first free name of a series (CommitNew): the temporary file is
    // made in the folder of first_name as it is written, whatever that name holds (a link, also
    // one that points nowhere, is not followed; a name that is taken is skipped at the commit).
    bool OpenForNewName(const std::string& first_name, std::string& why);
    bool is_open() const { return file_ != nullptr; }
    const std::string& target() const { return target_; }
    // The temporary file's name while it has one ("" for a file without a name).
    const std::string& temporary_name() const { return temporary_; }

    // Appends bytes; the first failure is kept and every later write is refused.
    bool Write(const void* data, std::size_t size);
    // Writes bytes at offset in one call, over what is there (the file grows, never shrinks):
    // for a file that rewrites its last part as it goes. Failures are kept as Write's.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Cuts the file to size bytes.
    bool Truncate(std::uint64_t size);
    bool failed() const { return error_ != 0; }

    // Flushes the data to the disk and renames the file over the target; on failure (with
    // why) the temporary file is removed and the target left as it was.
    bool Commit(std::string& why);
    // Flushes the data like Commit and gives the file the first of the names name(1),
    // name(2), ... that is free at that moment, never replacing a file, not even one created
    // meanwhile; target() is then that name. The names must lie in the folder the file was
    // opened in. Gives up after kMaxNames names.
    static constexpr int kMaxNames = 1000;
    bool CommitNew(const std::function<std::string(int)>& name, std::string& why);
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    bool Create(const std::string& folder, const std::string& base, mode_t mode, Staging staging,
                std::string& why);
    void Close();
    // Flushes and syncs the temporary file; false (with why, the file removed) on failure.
    bool Flush(std::string& why);
    // Gives the file without a name the name path; 0 or the errno (EEXIST when it is taken).
    int LinkUnnamed(const std::string& path) const;
    // The file is at its place: the temporary file is closed and its name forgotten.
    void Placed(const std::string& folder);
    bool Fail(int error, std::string& why);

    std::FILE* file_ = nullptr;
    std::string target_;     // as the user named it, for messages
    std::string resolved_;   // the file the rename replaces (a link's target)
    std::string base_;       // the name a hidden name is made from
    std::string temporary_;  // the temporary file's name, while it has one
    int error_ = 0;          // errno of the first failed write
    int slot_ = -1;          // in the table of files a second signal removes
};

// The first part of a hidden temporary name beside a file named base: a dot, then base cut to at
// most kTemporaryBaseBytes (at a character's start), then a dot; six random characters follow.
// Short enough for any folder, whatever the length of base.
inline constexpr std::size_t kTemporaryBaseBytes = 32;
std::string TemporaryPrefix(const std::string& base);

// The name a file of Staging::Named waits under beside a file named base: base and ".partial",
// base cut (at a character's start) where both would be longer than a folder takes (255 bytes).
std::string PartialName(const std::string& base);

// Renames from to to unless a file (or anything else) is named to already: 0, or the errno
// (EEXIST when the name is taken).
int RenameNoReplace(const std::string& from, const std::string& to);

// Whether two paths name one file: the same file through links, or one path twice.
bool SameOutputFile(const std::string& a, const std::string& b);

// A file a run names on its command line, for the check that none is written twice and that no
// output replaces an input.
struct NamedFile {
    const char* option;       // "--snapshot"
    const std::string* path;  // empty: not given
    bool output;
};
// The first two given files, at least one of them an output, that are one file (SameOutputFile):
// true with the indexes of both, in the order given.
bool FindSameFile(const NamedFile* files, std::size_t count, std::size_t& first, std::size_t& second);

// The rule of Linux's protected_symlinks, which a run applies to every link in an output's path
// itself: a link in a sticky folder that everyone may write to is followed only when its owner
// is the user or the folder's owner, so that a link another user planted in a shared temporary
// folder never makes the run replace the file it points to.
struct LinkOwners {
    uid_t link = 0;
    uid_t folder = 0;
    mode_t folder_mode = 0;
};
bool MayFollowLink(const LinkOwners& owners, uid_t user);

namespace detail {
// Removes every named temporary file still open; safe to call from a signal handler.
void RemoveTemporaryFiles();
}  // namespace detail

}  // namespace console
