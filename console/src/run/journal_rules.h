#pragma once
// What a journal may hold, for its parser and its writer alike (the format: docs/journal.md).
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace console::journal_rules {

inline constexpr std::string_view kVersionLine = "vga-journal 1";
inline constexpr std::size_t kMaxProgramName = 64;
inline constexpr unsigned kMaxKey = 511;
inline constexpr int kMaxStatus = 255;
inline constexpr double kDay = 86400;

inline bool IsProgramName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxProgramName &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

inline bool InDay(double value) {
    return value >= 0 && value < kDay;
}

// A program ends its run itself with status 0 (EndProgram, the end of its steps) or 1 (a
// failure); a run that ended with any other status was stopped from outside the program.
inline bool ProgramsOwnStatus(int status) {
    return status == 0 || status == 1;
}

}  // namespace console::journal_rules
