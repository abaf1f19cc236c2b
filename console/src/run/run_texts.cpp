#include "run/run_texts.h"

#include "run/journal.h"

namespace console {

std::string GroupedDigits(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string EndReason(const ProgramEnd& end, bool replay) {
    switch (end.status()) {
        case kExitNormal:
            return "";
        case kExitReplayMismatch:
            return "it does not match its journal";
        case kExitScriptExhausted:
            if (replay)
                return "the journal was cut short";
            break;
        default:
            break;
    }
    return end.message().empty() ? "exit status " + std::to_string(end.status()) : end.message();
}

}  // namespace console
