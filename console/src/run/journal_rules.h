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

inline bool InDay(double value) { return value >= 0 && value < kDay; }

}  // namespace console::journal_rules
