#pragma once
// What a display says of a run in words, the same in the window's title, its panel of keys and
// the page: where the run is, in the program's own word, and how it ended.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/program.h"

namespace console {

// A count with its thousands grouped: "51,000".
std::string GroupedDigits(std::uint64_t n);

// Why a run that a display keeps shown has ended, in a few words: a failure's message
// ("Overflow"), that the replay does not match its journal, that the journal was cut short; ""
// for a normal end.
std::string EndReason(const ProgramEnd& end, bool replay);

}  // namespace console
