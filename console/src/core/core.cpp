#include "core/core.h"

#include <cstring>

#include "console/numeric.h"
#include "console/program.h"
#include "core/font.h"
#include "hosts/host.h"
#include "run/run_journal.h"
#include "run/termination_signals.h"
#include "core/palette.h"
#include "core/raster.h"

namespace console::detail {

namespace {

// The pixels of every mode, at the largest mode's size; g_fast_path.pixels always points here.
Pixel g_pixel_store[kMaxWidth * kMaxHeight];

}  // namespace

FastPath g_fast_path{.pixels = g_pixel_store, .corner = g_pixel_store};
ConsoleState g_state;
Host* g_host = nullptr;

namespace {

// Stands in when no host runs the program (library use from tests): no keys, clock at 0.
class NullHost final : public Host {
public:
    void Service(ServicePoint) override { ArmBudget(1 << 30); }
    void WaitForKey() override { throw ProgramEnd(kExitScriptExhausted, "no key can arrive"); }
    double ReadClock() override { return 0; }
};
NullHost g_null_host;

}  // namespace

ConsoleState& State() { return g_state; }
int ScreenHeight() { return g_state.height; }
const std::array<std::uint8_t, 256 * 16>& Font8x16() { return kFont8x16; }
const std::array<std::uint8_t, 256 * 8>& Font8x8() { return kFont8x8; }
void SetHost(Host* host) { g_host = host; }
Host* CurrentHostOrNull() { return g_host; }

Host& CurrentHost() { return g_host ? *g_host : g_null_host; }

namespace {

// A termination signal ends the run at its next service point, whichever host runs it, with the
// shell's status for it; at a poll that is taking a key, one unit later (run_journal.h).
inline void Serve(ServicePoint where) {
    if (const int signal_number = ReceivedTerminationSignal()) [[unlikely]] {
        EndRunAt(where, 128 + signal_number, "");
        return;
    }
    CurrentHost().Service(where);
}

}  // namespace

void ArmBudget(std::int64_t units) {
    g_state.spent_before_arm = OperationsDone();
    g_state.armed = units;
    g_fast_path.budget = units;
}

std::uint64_t OperationsDone() {
    return g_state.spent_before_arm + static_cast<std::uint64_t>(g_state.armed - g_fast_path.budget);
}

void ServiceHost(ServicePoint where) { Serve(where); }

// The host returns from a Work service point without suspending the program (host.h), so the
// browser build leaves this function, and with it the programs' point loops, uninstrumented by
// Asyncify (web/asyncify_remove.json). That needs it to stay a function of its own there, which
// the signal check's call ensures: the optimizer copies a small function that calls no other
// into its callers.
void ServiceAfterWork() { Serve(ServicePoint::Work); }

void ResetConsole() {
    g_state = ConsoleState{};
    g_state.text_chars.fill(' ');
    g_state.text_colours.fill(kTextColour);
    g_fast_path = FastPath{.pixels = g_pixel_store, .corner = g_pixel_store};
}

void Fail(const char* message) { throw ProgramEnd(kExitFailure, message); }
void FailIllegalFunctionCall() { Fail(kIllegalFunctionCall); }
void FailOverflow() { Fail(kOverflow); }

ScreenSize DisplaySize() {
    if (g_state.mode == Mode::Text)
        return {kTextCols * 8, kTextRows * 16};
    return {ScreenWidth(), ScreenHeight()};
}

void RenderIndices(std::vector<std::uint8_t>& out) {
    const ConsoleState& s = g_state;
    const ScreenSize size = DisplaySize();
    out.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    if (s.mode != Mode::Text) {
        std::memcpy(out.data(), Pixels(), out.size());
        return;
    }
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextCols; ++col) {
            const int cell = row * kTextCols + col;
            const std::uint8_t* glyph = &kFont8x16[s.text_chars[cell] * 16u];
            const std::uint8_t colour = s.text_colours[cell];
            for (int y = 0; y < 16; ++y) {
                std::uint8_t* dst = &out[static_cast<std::size_t>(row * 16 + y) * 640 +
                                         static_cast<std::size_t>(col) * 8];
                for (int x = 0; x < 8; ++x)
                    dst[x] = (glyph[y] & (0x80 >> x)) ? colour : 0;
            }
        }
    }
}

const std::uint8_t* ScreenIndices(std::vector<std::uint8_t>& scratch) {
    if (g_state.mode != Mode::Text)
        return Pixels();
    RenderIndices(scratch);
    return scratch.data();
}

int PaletteRgb(std::array<std::uint8_t, 256 * 3>& out) {
    out.fill(0);
    const bool wide = g_state.mode == Mode::Mode13;
    const int count = wide ? 256 : 16;
    for (int i = 0; i < count; ++i) {
        const Dac dac = wide ? kPalette256[i] : kPalette16[i];
        out[i * 3 + 0] = DacTo8Bit(dac.r);
        out[i * 3 + 1] = DacTo8Bit(dac.g);
        out[i * 3 + 2] = DacTo8Bit(dac.b);
    }
    return count;
}

}  // namespace console::detail
