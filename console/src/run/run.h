#pragma once
// The run: the composition root of one run of a program. It owns the declared options, the
// inputs (the clock, the journal and the key script: run_inputs.h), the sinks of frames (the
// snapshot and the recording), the termination signals, the controls a user has (pause, speed,
// stop, recording: run_controls.h), the back-end that shows the run (hosts/backend.h) and the
// scheduler that the core reaches at its service points (scheduler.h).
//
// Its life: the files are checked and opened as temporary files (so that a path that cannot
// be written is reported before the program starts), the journal to replay is read, the
// back-end is made, the scheduler installed as the core's dispatcher, and the program's steps
// run. However they end, the journal gets its verdict and its end line, the recording and the
// snapshot are coded, every file is committed or reported, the message printed, and the
// display has its last word.
#include <cstdint>
#include <memory>
#include <string>

#include "console/program.h"
#include "core/core.h"
#include "run/observers.h"
#include "run/options.h"
#include "run/run_controls.h"

namespace console {

class Backend;
class Scheduler;
struct RecordSettings;

// What a run is given besides its options: observers for the tests and tools.
struct RunSetup {
    RunObservers observers;
};

class Run {
public:
    Run(const ProgramDescription& program, HostOptions options, RunSetup setup = {});
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Runs body from the start of the run to its last file; the exit status.
    int Execute(ProgramBody body);

    // ---- What the back-end reads and calls
    const HostOptions& options() const { return options_; }
    const std::string& program_name() const { return options_.program_name; }
    const RunControls& controls() const { return controls_; }
    // A descriptor that becomes readable once a termination signal comes (-1: none), for a
    // back-end's waits: the signal then ends a wait at once.
    int signal_fd() const;
    // A key the user gave.
    void Key(detail::KeyCode key);
    void SetPaused(bool paused) { controls_.SetPaused(paused); }
    void TogglePause() { controls_.SetPaused(!controls_.paused()); }
    // Where the run is: the count of its key polls that found no key (Scheduler::position), and
    // that count in the program's word, "frame 1,234".
    std::uint64_t position() const;
    std::string PositionText() const;
    // On to the next key poll, or the next whole hundred of them, and paused there.
    void Step(bool by_hundred);
    // The run feeds a journal back (--replay).
    bool replaying() const { return !options_.replay_path.empty(); }
    // The pace in force, as a display says it: "full", "250k ops/s", "as recorded" (a replay at
    // its journal's pace).
    std::string PaceText() const;
    // A replay goes at its journal's pace again; whether it does (and the journal holds one).
    void FollowJournalPace() { controls_.FollowJournalPace(); }
    bool journal_paced() const;
    // Why the run ended, in a few words (run_texts.h).
    std::string EndReason(const ProgramEnd& end) const;
    // A speed (kFullSpeed: none) from now on.
    void SetSpeed(std::uint64_t speed);
    enum class SpeedKey { Slower, Faster, Full };
    void PressSpeedKey(SpeedKey key);
    // Ends the run at its next service point, or in its wait for a key once the keys that came
    // before are taken, as when the window is closed.
    void RequestStop() { controls_.RequestStop(); }
    // Ends the run the same way as a failure of the back-end (the display lost, the window
    // gone): with status 2 and the one line that says what happened.
    void HostFailed(std::string message) { controls_.RequestStop(kExitUsage, std::move(message)); }
    // Where the user's recordings go; true from SetRecording when one has just begun.
    void SetRecordingTarget(UserRecording* target) { controls_.SetRecordingTarget(target); }
    bool SetRecording(bool on) { return controls_.SetRecording(on); }
    // What a recording the user starts is told (capture/recorder.h): the frames presented,
    // whatever the host, and the options of --record.
    RecordSettings user_record_settings() const;
    // The time at which the empty polls first reach target, and with hold, the program paused
    // there.
    void MarkAtPolls(std::uint64_t target, bool hold);
    // The display needs the frame again (it was uncovered, resized, or a recording begins).
    void Repaint();
    // The display's refresh rate may have changed (the window moved to another screen).
    void DisplayChanged();
    // The text of the journal the run wrote (--journal), once it is committed; false when
    // there is none.
    bool WrittenJournal(std::string& text) const;

private:
    int Prepare(std::string& error);

    HostOptions options_;
    RunSetup setup_;
    RunControls controls_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<Scheduler> scheduler_;
};

}  // namespace console
