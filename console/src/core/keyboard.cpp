// Key queue, clock, random generator, the end of the program and the mathematical functions.
#include <cmath>
#include <cstring>

#include "console/numeric.h"
#include "console/program.h"
#include "console/text.h"
#include "core/raster.h"

namespace console {

using namespace detail;

namespace detail {

void PushKey(KeyCode key) {
    if (!CurrentDispatcher().AdmitKey(key))
        return;
    g_state.keys.push_back(key);
    g_fast_path.keys_waiting = g_state.keys.size();
}

KeyCode PopKey() {
    const KeyCode key = g_state.keys.front();
    g_state.keys.pop_front();
    g_fast_path.keys_waiting = g_state.keys.size();
    return key;
}

std::string KeyToString(KeyCode key) {
    if (key & kExtended)
        return std::string{'\0', static_cast<char>(key & 0xFF)};
    return std::string(1, static_cast<char>(key));
}

}  // namespace detail

std::string detail::PollKeyChecked() {
    FastPath& f = g_fast_path;
    // A poll that finds no key waiting spends one unit, here as inline, so that a run's count of
    // units depends only on what the program did, never on when the run chose to be called.
    if (f.keys_waiting == 0)
        --f.service.budget;
    // The run's turn when its poll target is reached, key or not (a headless recording takes
    // its frames at polls), or when the budget is spent.
    if (f.service.empty_polls >= f.service.poll_target || f.service.budget < 0)
        Serve(ServicePoint::Poll);
    if (f.keys_waiting == 0) {
        ++f.service.empty_polls;
        return {};
    }
    return KeyToString(PopKey());
}

void HideKeyLabels() {}

float SecondsSinceMidnight() {
    TickService(ServicePoint::Clock);
    const float reading = static_cast<float>(CurrentDispatcher().ReadClock());
    // The last 1/256 s of the day would round up to 86400 as a single; the day has no such
    // reading, so it stays at the largest single below it.
    constexpr float kLastOfDay = 86399.9921875f;
    return reading > kLastOfDay ? kLastOfDay : reading;
}

void Randomize(double seed) {
    std::uint64_t bits;
    std::memcpy(&bits, &seed, sizeof bits);
    const auto word = static_cast<std::uint32_t>(((bits >> 48) ^ (bits >> 32)) & 0xFFFF);
    g_fast_path.random_state = (g_fast_path.random_state & 0xFF) | (word << 8);
}

void EndProgram() {
    g_state.program_ended = true;
    throw ProgramEnd(kExitNormal, "");
}

double Log(double value) {
    TickService(ServicePoint::Library);
    if (!(value > 0))
        FailIllegalFunctionCall();
    return std::log(value);
}

double Pow(double base, double exponent) {
    TickService(ServicePoint::Library);
    if (base < 0 && exponent != std::floor(exponent))
        FailIllegalFunctionCall();
    return std::pow(base, exponent);
}

double Sqrt(double value) {
    TickService(ServicePoint::Library);
    if (value < 0)
        FailIllegalFunctionCall();
    return std::sqrt(value);
}

}  // namespace console
