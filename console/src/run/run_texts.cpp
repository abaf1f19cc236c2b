/*
 * Builds a display's short texts for a count and a run's end from the arguments alone.
 */
#include "run/run_texts.h"

#include "run/journal.h"

namespace console {

std::string GroupedDigits(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits left, this one included: 51000 gets its comma at i = 2, with three
        // left; i > 0 keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string EndReason(const ProgramEnd& end, bool replay) {
    switch (end.status()) {
    case kExitNormal: return "";
    case kExitReplayMismatch: return "it does not match its journal";
    case kExitScriptExhausted:
        if (replay)
            return "the journal was cut short";
        // Outside a replay the end's own message is used, or its status number when that is empty.
        break;
    default: break;
    }
    return end.message().empty() ? "exit status " + std::to_string(end.status()) : end.message();
}

}  // namespace console
