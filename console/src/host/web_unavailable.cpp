// What the browser build leaves out: files. A page's worker has only a file system in memory,
// which nobody would ever see, so every output file is refused before the run starts; the
// page offers its snapshots and recordings as downloads instead (its Snapshot and Record
// controls). There is no libpng either, so no PNG is ever coded here.
#include "host.h"
#include "output_file.h"

namespace console {

bool WriteSnapshotPng(OutputFile&) { return false; }

namespace detail {
void RemoveTemporaryFiles() {}
}  // namespace detail

bool OutputFile::Open(const std::string& target, std::string& why) {
    target_ = target;
    slot_ = -1;  // never in the table of files to remove
    why = "files cannot be written in the browser (the page's Snapshot and Record download them)";
    return false;
}

bool OutputFile::Write(const void*, std::size_t) { return false; }

bool OutputFile::Commit(std::string& why) {
    why = "files cannot be written in the browser";
    return false;
}

void OutputFile::Close() {}
void OutputFile::Discard() {}

bool SameOutputFile(const std::string& a, const std::string& b) { return a == b; }

}  // namespace console
