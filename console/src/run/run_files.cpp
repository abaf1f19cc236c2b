/*
 * Checks the output paths of a run for clashes, opens the files before it and settles them after
 * it, taking an empty path to mean the file was not asked for. Distinct only compares paths, Open
 * fills the member files and starts the recorder on its file, and Finish completes the contents
 * and passes each file to Commit. A failure becomes one line on standard error: the first two
 * report it by returning false, Finish by changing the status it was given.
 */
#include "run/run_files.h"

#include <cstdio>
#include <exception>
#include <iterator>
#include <utility>

#include "capture/png_snapshot.h"
#include "console/program.h"
#include "run/run_journal.h"

namespace console {

namespace {

// Runs a coder: an exception there loses only its file, with the reason it gives.
template <typename Code>
bool Coded(Code code, std::string& fault) {
    try {
        if (code())
            return true;
        fault = "the data could not be coded";
    } catch (const ProgramEnd& end) {
        // Only an internal end's message is passed on; an end with any other status gets the
        // general reason.
        fault = end.status() == kExitInternal ? end.message() : "the data could not be coded";
    } catch (const std::exception& unexpected) {
        fault = std::string("internal error: ") + unexpected.what();
    } catch (...) {
        fault = "internal error: an unknown exception";
    }
    return false;
}

}  // namespace

RecordSettings RecordSettingsOf(const HostOptions& options) {
    RecordSettings settings;
    settings.at_polls = options.kind == HostKind::Headless;
    settings.every = options.record_every;
    settings.delay = options.record_delay;
    settings.limit = options.record_limit;
    return settings;
}

bool RunFiles::Distinct() const {
    // Nor may an output replace a file the run reads: the journal being replayed, the key script.
    const NamedFile files[] = {{"--snapshot", &options_.snapshot_path, true},
                               {"--record", &options_.record_path, true},
                               {"--journal", &options_.journal_path, true},
                               {"--replay", &options_.replay_path, false},
                               {"--keys-file", &options_.keys_file_path, false}};
    // Options that were not given are in the table too, as empty paths. On a match, i and j index
    // the two entries the message names.
    if (std::size_t i = 0, j = 0; FindSameFile(files, std::size(files), i, j)) {
        std::fprintf(stderr, "%s: %s and %s name the same file '%s'\n", options_.program_name.c_str(),
                     files[i].option, files[j].option, files[i].path->c_str());
        return false;
    }
    return true;
}

bool RunFiles::Open() {
    std::string why;
    const char* what = nullptr;
    const std::string* path = nullptr;
    // Each condition does the opening itself and is false on success, so control falls through to
    // the next file and stops at the first failure. The recorder begins only once its file is
    // open.
    if (!options_.snapshot_path.empty() && !snapshot_.Open(options_.snapshot_path, why)) {
        what = "snapshot";
        path = &options_.snapshot_path;
    } else if (!options_.record_path.empty() &&
               (!recording_.Open(options_.record_path, why) ||
                !recorder_.Begin(recording_, RecordSettingsOf(options_), why))) {
        what = "recording";
        path = &options_.record_path;
    } else if (!options_.journal_path.empty() &&
               !journal_.Open(options_.journal_path, why, OutputFile::Staging::Named)) {
        what = "journal";
        path = &options_.journal_path;
    } else {
        return true;
    }
    std::fprintf(stderr, "%s: cannot write %s '%s': %s\n", options_.program_name.c_str(), what, path->c_str(),
                 why.c_str());
    return false;
}

void RunFiles::Finish(const RunJournal& journal, int& status) {
    if (!options_.record_path.empty()) {
        std::string fault;
        const bool finished = Coded([&] { return recorder_.Finish(); }, fault);
        Commit("recording", recording_, finished, fault, status);
    }
    if (!options_.snapshot_path.empty()) {
        std::string fault;
        const bool written = Coded([&] { return WriteSnapshotPng(snapshot_); }, fault);
        Commit("snapshot", snapshot_, written, fault, status);
    }
    // The journal was written during the run, so nothing is coded here; its own Finish must
    // already have run, or written() is still false and the file is discarded.
    if (!options_.journal_path.empty())
        Commit("journal", journal_, journal.written(), journal.fault(), status);
}

// Commits a finished file; a file whose writing failed gives its reason at the commit.
void RunFiles::Commit(const char* what, OutputFile& out, bool complete, const std::string& fault,
                      int& status) const {
    std::string why;
    // An incomplete file with no write error of its own must not reach its target: it is
    // discarded, and the caller's fault is the reason printed.
    if (complete || out.failed()) {
        if (out.Commit(why))
            return;
    } else {
        out.Discard();
        why = fault;
    }
    std::fprintf(stderr, "%s: cannot write %s '%s': %s\n", options_.program_name.c_str(), what,
                 out.target().c_str(), why.c_str());
    // Only a normal end is changed: a run that ended with 3 keeps 3, and a second failed file
    // leaves the 2 set by the first.
    if (status == kExitNormal)
        status = kExitUsage;
}

}  // namespace console
