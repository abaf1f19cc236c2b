// Key queue, clock, random generator, the end of the program and the mathematical functions.
#include <bit>
#include <cmath>

#include "console/numeric.h"
#include "console/program.h"
#include "console/text.h"
#include "host/host.h"
#include "raster.h"

namespace console {

using namespace detail;

namespace detail {

Generator g_generator;
KeyPoll g_key_poll{&g_state.keys, &g_state.empty_polls};

void PushKey(KeyCode key) { g_state.keys.push_back(key); }

std::string KeyToString(KeyCode key) {
    if (key & kExtended)
        return std::string{'\0', static_cast<char>(key & 0xFF)};
    return std::string(1, static_cast<char>(key));
}

}  // namespace detail

std::string detail::PollKeyChecked() {
    ConsoleState& s = g_state;
    if (g_service.record_polls) [[unlikely]]
        RecordPoll();
    if (s.keys.empty()) {
        if (s.empty_polls >= g_service.poll_target || --g_service.budget < 0) [[unlikely]]
            ServiceHost(ServicePoint::Poll);
        if (s.keys.empty()) {
            ++s.empty_polls;
            return {};
        }
    }
    const KeyCode key = s.keys.front();
    s.keys.pop_front();
    return KeyToString(key);
}

void HideKeyLabels() {}

float SecondsSinceMidnight() {
    TickService(ServicePoint::Clock);
    const float reading = static_cast<float>(CurrentHost().ReadClock());
    // The last 1/256 s of the day would round up to 86400 as a single; the day has no such
    // reading, so it stays at the largest single below it.
    constexpr float kLastOfDay = 86399.9921875f;
    return reading > kLastOfDay ? kLastOfDay : reading;
}

void Randomize(double seed) {
    const auto bits = std::bit_cast<std::uint64_t>(seed);
    const auto word = static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
    g_generator.state = (g_generator.state & 0xFF) | (word << 8);
}

void EndProgram() { throw ProgramEnd(kExitNormal, ""); }

double Log(double value) {
    TickService(ServicePoint::Work);
    if (!(value > 0))
        FailIllegalFunctionCall();
    return std::log(value);
}

double Pow(double base, double exponent) {
    TickService(ServicePoint::Work);
    if (base < 0 && exponent != std::floor(exponent))
        FailIllegalFunctionCall();
    return std::pow(base, exponent);
}

double Sqrt(double value) {
    TickService(ServicePoint::Work);
    if (value < 0)
        FailIllegalFunctionCall();
    return std::sqrt(value);
}

}  // namespace console
