#include "core/core.h"

#include <cstring>

#include "console/numeric.h"
#include "console/program.h"
#include "core/font.h"
#include "core/palette.h"
#include "core/raster.h"

namespace console::detail {

namespace {

// The pixels of every mode, at the largest mode's size; g_fast_path.pixels always points here.
Pixel g_pixel_store[kMaxWidth * kMaxHeight];

// Stands in when no run is in progress (library use from tests): no keys, clock at 0.
class NullDispatcher final : public Dispatcher {
public:
    void Service(ServicePoint) override { ArmService(1 << 30, kNoPollTarget, false); }
    void WaitForKey() override { throw ProgramEnd(kExitScriptExhausted, "no key can arrive"); }
    double ReadClock() override { return 0; }
};
NullDispatcher g_null_dispatcher;
Dispatcher* g_dispatcher = &g_null_dispatcher;

}  // namespace

FastPath g_fast_path{.pixels = g_pixel_store, .corner = g_pixel_store};
ConsoleState g_state;

ConsoleState& State() {
    return g_state;
}
int ScreenHeight() {
    return g_state.height;
}
const std::array<std::uint8_t, 256 * 16>& Font8x16() {
    return kFont8x16;
}
const std::array<std::uint8_t, 256 * 8>& Font8x8() {
    return kFont8x8;
}

Dispatcher& CurrentDispatcher() {
    return *g_dispatcher;
}

DispatcherScope::DispatcherScope(Dispatcher& dispatcher) : previous_(g_dispatcher) {
    g_dispatcher = &dispatcher;
}
DispatcherScope::~DispatcherScope() {
    g_dispatcher = previous_;
}

void ArmService(std::int64_t budget, std::uint64_t poll_target, bool wanted) {
    ServiceCounter& c = g_fast_path.service;
    g_state.spent_before_arm = OperationsDone();
    g_state.armed = budget;
    c.budget = budget;
    c.poll_target = poll_target;
    c.wanted = wanted;
}

std::uint64_t OperationsDone() {
    return g_state.spent_before_arm + static_cast<std::uint64_t>(g_state.armed - g_fast_path.service.budget);
}

void Serve(ServicePoint where) {
    g_dispatcher->Service(where);
}

// The run returns from a Work service point without suspending the program (service.h), so the
// browser build leaves this function, and with it the programs' point loops, uninstrumented by
// Asyncify (web/asyncify_remove.json). That needs it to stay a function of its own there: a copy
// of its call through the dispatcher in a caller would be instrumented there. The browser build
// keeps the optimizer from copying a function of this size into its callers (web/CMakeLists.txt).
void ServiceAfterWork() {
    g_dispatcher->Service(ServicePoint::Work);
}

void ResetConsole() {
    g_state = ConsoleState{};
    g_state.text_chars.fill(' ');
    g_state.text_colours.fill(kTextColour);
    g_fast_path = FastPath{.pixels = g_pixel_store, .corner = g_pixel_store};
}

void Fail(const char* message) {
    g_state.program_ended = true;
    throw ProgramEnd(kExitFailure, message);
}
void FailIllegalFunctionCall() {
    Fail(kIllegalFunctionCall);
}
void FailOverflow() {
    Fail(kOverflow);
}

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
                std::uint8_t* dst =
                    &out[static_cast<std::size_t>(row * 16 + y) * 640 + static_cast<std::size_t>(col) * 8];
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
