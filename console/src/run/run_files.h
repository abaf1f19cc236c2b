#pragma once
// The files a run writes: --snapshot, --record and --journal. Each is created as a temporary
// file before the run, so that a path that cannot be written is reported before the program
// starts, and after the run committed whole, or reported with its target left as it was; a run
// that never gets that far removes them. The journal's temporary file has a documented name,
// since it is written as the run goes and outlasts a run killed outright (PartialName).
#include <string>

#include "capture/recorder.h"
#include "files/output_file.h"
#include "run/options.h"

namespace console {

class RunJournal;

// What the recorder of --record is told: the screen at the polls when no display presents frames.
RecordSettings RecordSettingsOf(const HostOptions& options);

class RunFiles {
public:
    explicit RunFiles(const HostOptions& options) : options_(options) {}
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    // No file may be written twice, nor a file the run reads (the journal being replayed, the
    // key script) be replaced: false, and one line on standard error, when two options name the
    // same file.
    bool Distinct() const;
    // Creates the files and begins the recording; false, and one line, when one cannot be.
    bool Open();

    // The recorder of --record, and the file of --journal; nullptr without them.
    GifRecorder* recorder() { return options_.record_path.empty() ? nullptr : &recorder_; }
    OutputFile* journal_file() { return options_.journal_path.empty() ? nullptr : &journal_; }

    // Codes the recording (with its last frame) and the snapshot (the screen as the run left
    // it), and commits every file. One that cannot be finished is reported, and makes a normal
    // end (status 0) a failed one (status 2).
    void Finish(const RunJournal& journal, int& status);

private:
    void Commit(const char* what, OutputFile& out, bool complete, const std::string& fault,
                int& status) const;

    const HostOptions& options_;
    OutputFile snapshot_, recording_, journal_;
    GifRecorder recorder_;
};

}  // namespace console
