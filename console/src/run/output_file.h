#pragma once
// Files the suite writes (snapshots, recordings): whole or not at all.
//
// The bytes go to a temporary file created beside the target, and only a complete, flushed
// file is renamed over it (rename is atomic on POSIX), so the user's file at the target is
// either the old one or a complete new one, never truncated, cut or removed. A run that ends
// before writing removes its temporary file and leaves the target as it was.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>


namespace console {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Discard(); }

    // Creates the temporary file for target; false with why (the reason alone) when the target
    // cannot be written: a missing or unwritable folder, a directory, a device.
    bool Open(const std::string& target, std::string& why);
    bool is_open() const { return file_ != nullptr; }
    const std::string& target() const { return target_; }

    // Appends bytes; the first failure is kept and every later write is refused.
    bool Write(const void* data, std::size_t size);
    bool failed() const { return error_ != 0; }

    // Flushes the data to the disk and renames the file over the target; on failure (with
    // why) the temporary file is removed and the target left as it was.
    bool Commit(std::string& why);
    // Flushes the data like Commit and gives the file the first of the names name(1),
    // name(2), ... that is free at that moment, never replacing a file, not even one created
    // meanwhile; target() is then that name. The names must lie in the folder of the target
    // the file was opened for. Gives up after kMaxNames names.
    static constexpr int kMaxNames = 1000;
    bool CommitNew(const std::function<std::string(int)>& name, std::string& why);
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    void Close();
    // Flushes, syncs and closes the temporary file; false (with why, the file removed) on failure.
    bool FinishWriting(std::string& why);
    // The temporary file now has its name.
    void Placed(const std::string& folder);

    std::FILE* file_ = nullptr;
    std::string target_;     // as the user named it, for messages
    std::string resolved_;   // the file the rename replaces (a link's target)
    std::string temporary_;
    int error_ = 0;          // errno of the first failed write
    int slot_ = -1;          // in the table of files a second signal removes
};

// Renames from to to unless a file (or anything else) is named to already: 0, or the errno
// (EEXIST when the name is taken).
int RenameNoReplace(const std::string& from, const std::string& to);

// Whether two output paths name one file: the same file through links, or one path twice.
bool SameOutputFile(const std::string& a, const std::string& b);

namespace detail {
// Removes every temporary file still open; safe to call from a signal handler.
void RemoveTemporaryFiles();
}  // namespace detail

}  // namespace console
