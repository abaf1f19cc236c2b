#pragma once
// Entry point of every program: parses the host options, runs the program's steps on a host
// and turns the way it ended into the exit status.
#include <string>

#include "console/export.h"

namespace console {

// Exit statuses of a program run.
enum ExitStatus : int {
    kExitNormal = 0,           // EndProgram, or the window closed
    kExitFailure = 1,          // "Illegal function call", "Overflow"
    kExitUsage = 2,            // bad option, or a host that cannot start
    kExitScriptExhausted = 3,  // headless: the key script can deliver no more keys
    kExitInternal = 4          // an unexpected fault inside the suite ("internal error: ...")
};

// Thrown through the program's steps to end the run; caught by RunProgram. Defined wholly here,
// so that the library exports no type information for it: a catch in another module matches
// it by name.
class ProgramEnd {
public:
    ProgramEnd(int status, std::string message) : status_(status), message_(std::move(message)) {}
    int status() const { return status_; }
    const std::string& message() const { return message_; }

private:
    int status_;
    std::string message_;
};

using ProgramBody = void (*)();

// What a program says of itself before its options in --help.
struct ProgramInfo {
    const char* name;               // one lower-case word: the window's title, file names
    const char* summary = nullptr;  // one line: what it shows
    const char* asks = nullptr;     // one line: what it asks at its prompts
};

// ProgramInfo and what else a program says of itself: the word for the stretch of its run that
// ends with one of its key polls (each program polls the keys once a frame, a step, a pass),
// in which the window and the page say where a run is ("paused at frame 120"). A struct of its
// own, so that ProgramInfo keeps its layout.
struct ProgramDescription {
    ProgramInfo info;
    const char* poll_word = nullptr;  // one lower-case word: "frame"; nullptr: "poll"
};

// Runs body under the host chosen by the command line and returns the exit status.
CONSOLE_API int RunProgram(int argc, char** argv, const ProgramDescription& program, ProgramBody body);
// The same for a program that says nothing of its polls.
CONSOLE_API int RunProgram(int argc, char** argv, const ProgramInfo& program, ProgramBody body);
// The same for a program that gives only its name.
CONSOLE_API int RunProgram(int argc, char** argv, const char* program_name, ProgramBody body);

}  // namespace console
