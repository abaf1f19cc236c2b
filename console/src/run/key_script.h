#pragma once
// The --keys script of the headless host: printable ASCII characters are keys, {Name} is a
// named key, {{ and }} are braces, {polls:N} holds the keys after it back until N calls of
// PollKey have returned "" since every key before it was consumed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"

namespace console {

struct KeySegment {
    std::uint64_t polls_before = 0;  // the barrier in front of this segment
    std::vector<detail::KeyCode> keys;
};

struct KeyScript {
    std::vector<KeySegment> segments;  // at least one once parsed
};

// Returns false with error naming the 1-based column of the fault.
bool ParseKeyScript(std::string_view text, KeyScript& script, std::string& error);

}  // namespace console
