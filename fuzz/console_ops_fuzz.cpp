// Random sequences of console operations with random arguments: modes, viewports, windows,
// coordinates far outside the 16-bit range, radii, colours, text positions, prompts fed from
// keys and the mathematical functions. A sequence ends normally, with "Illegal function call"
// or "Overflow" (where the rules call for them), or at a prompt that runs out of keys; never
// with a sanitizer report. Drawing never touches a pixel outside the viewport, a pixel never
// holds a colour beyond the mode's largest, and ReadPoint returns -1 or a colour.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "console/graphics.h"
#include "console/numeric.h"
#include "console/program.h"
#include "console/text.h"
#include "core/core.h"

namespace {

using namespace console;
namespace d = console::detail;

// The operation in progress, for the report of a finding; with CONSOLE_OPS_TRACE set in the
// environment every operation is printed as it starts (to follow a sanitizer report).
char g_operation[256];
// Only the presence of the variable counts, so an empty value turns the trace on too. It is read
// once, when the statics are initialised.
const bool g_trace = std::getenv("CONSOLE_OPS_TRACE") != nullptr;
// The operation must be recorded before the call it names, because Finding prints whatever was
// recorded last. snprintf cuts a long text to the 256 bytes of the buffer, and the do/while makes
// the macro a single statement.
#define OPERATION(...)                                               \
    do {                                                             \
        std::snprintf(g_operation, sizeof g_operation, __VA_ARGS__); \
        if (g_trace)                                                 \
            std::fprintf(stderr, "%s\n", g_operation);               \
    } while (false)

// Traps and does not return, so the code after a failed check never runs. When CheckState calls
// it, the operation named is the one that has just finished.
[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s in %s\n", what, g_operation);
    __builtin_trap();
}

// Picks one value from a table that leans on rounding ties and the edges of the 16-bit range. For
// AsInteger, 2.5 gives 2, 32767.5 goes to the even 32768 and is refused, and -32768.5 goes to
// -32768 and is accepted.
double Special(FuzzedDataProvider& in) {
    // clang-format off
    static const double kValues[] = {
        0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -1, 12, 13, 14.5, 15.5, 255.5, 256, -1.5, -0.5000001,
        32767, 32767.5, 32768, -32768, -32768.5, -32769, 65535, 65536, 1e9, -1e9,
        1073741824.0, -1073741824.0, 2147483648.0, -2147483649.0, 1e15, 4503599627370497.0, 1e30,
        -1e30, 3.4e38, -3.4e38, 1e300, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::denorm_min(), 6.283185307179586, 6.2831855, 3.14159265};
    // clang-format on
    return kValues[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kValues) - 1)];
}

// Mixes seven sources so that both plausible and extreme arguments turn up often. Case 2 adds up
// to two quarters either way to a whole number, which hits ties such as 100.5. Case 3 walks in
// halves up to 35000 either way, across the 16-bit limits. Case 5 gives powers of two from 2^-160
// to 2^160, past both ends of what a float can hold.
double AnyDouble(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: return Special(in);
    case 1: return in.ConsumeIntegralInRange<int>(-2, 20);
    case 2: return in.ConsumeIntegralInRange<int>(-700, 700) + in.ConsumeIntegralInRange<int>(-2, 2) * 0.25;
    case 3: return in.ConsumeIntegralInRange<int>(-70000, 70000) * 0.5;
    case 4: return in.ConsumeFloatingPointInRange<double>(-1e7, 1e7);
    case 5: return std::ldexp(in.ConsumeBool() ? 1.0 : -1.0, in.ConsumeIntegralInRange<int>(-160, 160));
    default: {
        // Any bit pattern becomes a double here, NaNs, infinities and denormals included. memcpy
        // is the defined way to reinterpret the bits.
        const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    }
}

// One time in eight the float is built from raw bits, which reaches NaN patterns and float
// denormals directly. Otherwise a value from AnyDouble is narrowed, which loses precision.
float AnyFloat(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        const std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    return static_cast<float>(AnyDouble(in));
}

// The ranges overlap the limits on purpose: case 1 goes one past a byte on either side, and case 2
// gives halves from -2 to 260, so that 15.5, which rounds to 16, is tried as well as 15.
double AnyColour(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<int>(0, 15);
    case 1: return in.ConsumeIntegralInRange<int>(-1, 256);
    case 2: return in.ConsumeIntegralInRange<int>(-4, 520) * 0.5;
    default: return AnyDouble(in);
    }
}

// A coordinate: mostly near the screen, sometimes anywhere.
float AnyCoordinate(FuzzedDataProvider& in) {
    if (in.ConsumeBool())
        return static_cast<float>(in.ConsumeIntegralInRange<int>(-40, 700));
    return AnyFloat(in);
}

// Three times in four the value lies between -2 and 642, just across both edges of a screen 640
// pixels wide, so that valid and barely invalid corners are both common.
double AnyPixel(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 3) != 0)
        return in.ConsumeIntegralInRange<int>(-2, 642);
    return AnyDouble(in);
}

// What the rounding rules give for an integer argument: the nearest integer, ties to even;
// beyond the 16-bit range (or NaN) nothing.
bool AsInteger(double v, long& out) {
    // nearbyint follows the current rounding mode, which by default sends ties to the even
    // neighbour.
    const double r = std::nearbyint(v);
    // The test is written as a negation because NaN fails both comparisons and must be refused. It
    // has to come before the cast, since converting a value that long cannot hold is undefined. On
    // false, out is left unset.
    if (!(r >= -32768 && r <= 32767))
        return false;
    out = static_cast<long>(r);
    return true;
}

// The failure a colour argument calls for in the current mode, or nullptr.
const char* ColourFailure(double c, bool minus_one_allowed) {
    long n;
    // The 16-bit check comes first and decides the message: 40000 is an overflow, while 300
    // converts and is then refused as an illegal function call.
    if (!AsInteger(c, n))
        return d::kOverflow;
    // The comparison uses the rounded value, so -0.75 counts as -1, while -1.5 rounds to -2 and is
    // refused.
    if (minus_one_allowed && n == -1)
        return nullptr;
    return n < 0 || n > static_cast<int>(console::detail::g_fast_path.max_colour) ? d::kIllegalFunctionCall
                                                                                  : nullptr;
}

// The checks' own loops over the screen are left out of the coverage feedback: they would
// only slow the search and tell it nothing about the console.
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))

NO_COVERAGE bool AnyAbove(const std::uint8_t* values, std::size_t count, unsigned long largest) {
    // A byte cannot exceed 255, so the scan is skipped when every value is allowed.
    if (largest >= 255)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (values[i] > largest)
            return true;
    return false;
}

// Pixels outside the viewport, to compare around a drawing operation.
class OutsideGuard {
public:
    // Copies the whole pixel store and the viewport as they are now, so the guard must be built
    // before the drawing call and Check called after it. If the drawing call throws, Check is not
    // reached.
    OutsideGuard() : before_(d::Pixels(), d::Pixels() + d::PixelCount()), view_(d::ViewRect()) {}
    NO_COVERAGE void Check() const {
        // The sizes must agree before the loop, which reads both buffers at the same offsets.
        if (d::PixelCount() != before_.size())
            Finding("pixel store changed size");
        const std::size_t w = static_cast<std::size_t>(d::ScreenWidth());
        for (int y = 0; y < d::ScreenHeight(); ++y) {
            const std::uint8_t* now = d::Pixels() + static_cast<std::size_t>(y) * w;
            const std::uint8_t* was = before_.data() + static_cast<std::size_t>(y) * w;
            bool same;
            // Rows above or below the viewport must match over their full width.
            if (y < view_.y1 || y > view_.y2) {
                same = std::memcmp(now, was, w) == 0;
            } else {
                // Both viewport edges are inclusive, hence the + 1. With columns 1 to 638 on a
                // 640-pixel row, one byte is compared on the left and one, column 639, on the
                // right. A viewport reaching the last column leaves a length of 0.
                const auto left = static_cast<std::size_t>(view_.x1),
                           right = static_cast<std::size_t>(view_.x2) + 1;
                same =
                    std::memcmp(now, was, left) == 0 && std::memcmp(now + right, was + right, w - right) == 0;
            }
            if (!same)
                Finding("drawing wrote outside the viewport");
        }
    }

private:
    std::vector<std::uint8_t> before_;
    d::PixelRect view_;
};

// Queues up to 24 keys for a prompt or for polling. Enter (13), Backspace (8) and Escape (27) have
// cases of their own, because a random byte would seldom hit them.
void PushKeys(FuzzedDataProvider& in) {
    const int count = in.ConsumeIntegralInRange<int>(0, 24);
    for (int i = 0; i < count; ++i) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: d::PushKey(13); break;
        case 1: d::PushKey(8); break;
        case 2: d::PushKey(27); break;
        case 3: d::PushKey(static_cast<d::KeyCode>(d::kExtended | in.ConsumeIntegral<std::uint8_t>())); break;
        case 4:
            // The string holds 18 characters, so indices 0 to 17 cover the digits, signs, exponent
            // letters and the blank without reaching the terminator.
            d::PushKey(static_cast<d::KeyCode>("0123456789.+-eEdD "[in.ConsumeIntegralInRange<int>(0, 17)]));
            break;
        default: d::PushKey(in.ConsumeIntegral<std::uint8_t>()); break;
        }
    }
}

// One operation; returns what the rules expect it to fail with, where they say.
void Operation(FuzzedDataProvider& in, const char*& expected, bool& any_failure_ok) {
    const bool text_mode = console::detail::State().mode == d::Mode::Text;
    // In text mode the graphics operations are expected to fail whatever their arguments are.
    const char* graphics_failure = text_mode ? d::kIllegalFunctionCall : nullptr;
    // Both results are references and are set before the console call that may throw, so the
    // caller's handler still sees them after the exception.
    expected = nullptr;
    any_failure_ok = false;
    // The selector has 22 values. Lines and boxes take three of them and circles two, so they are
    // drawn more often than the rest; 21 falls to the default.
    switch (in.ConsumeIntegralInRange<int>(0, 21)) {
    case 0: {
        // Half of the choices are exactly 12 or 13. Without that bias most sequences would stay in
        // text mode, where drawing only fails.
        const double mode = in.ConsumeBool() ? (in.ConsumeBool() ? 12.0 : 13.0) : AnyDouble(in);
        long n;
        // The mode is rounded before it is compared: 12.5 becomes 12 and is valid, 14.5 becomes 14
        // and is an illegal function call, and 1e9 is an overflow.
        expected = !AsInteger(mode, n)    ? d::kOverflow
                   : (n == 12 || n == 13) ? nullptr
                                          : d::kIllegalFunctionCall;
        OPERATION("SetScreenMode(%.17g)", mode);
        SetScreenMode(mode);
        break;
    }
    case 1:
        OPERATION("ClearScreen()");
        ClearScreen();
        break;
    case 2: {
        const double x1 = AnyPixel(in), y1 = AnyPixel(in), x2 = AnyPixel(in), y2 = AnyPixel(in);
        const double fill = AnyColour(in), border = AnyColour(in);
        any_failure_ok = true;  // the order of the checks is the console's own
        OPERATION("SetViewport(%.17g, %.17g, %.17g, %.17g, %.17g, %.17g)", x1, y1, x2, y2, fill, border);
        SetViewport(x1, y1, x2, y2, fill, border);
        // Success means every argument was valid.
        long a, b, c, e;
        // The order of the terms matters: the AsInteger calls fill a, b, c and e, and the short
        // circuit keeps the min and max terms from reading them unset.
        if (text_mode || !AsInteger(x1, a) || !AsInteger(y1, b) || !AsInteger(x2, c) || !AsInteger(y2, e) ||
            std::min(a, c) < 0 || std::min(b, e) < 0 || std::max(a, c) >= console::detail::ScreenWidth() ||
            std::max(b, e) >= console::detail::ScreenHeight() || ColourFailure(fill, true) ||
            ColourFailure(border, true))
            Finding("SetViewport took an invalid argument");
        // Corners may come in either order: (638, 1) and (1, 462) must be stored with x1 = 1 and
        // y2 = 462.
        if (console::detail::ViewRect().x1 != std::min(a, c) ||
            console::detail::ViewRect().y2 != std::max(b, e))
            Finding("viewport not ordered");
        break;
    }
    case 3: {
        const float x1 = AnyFloat(in), y1 = AnyFloat(in), x2 = AnyFloat(in), y2 = AnyFloat(in);
        // NaN compares unequal to everything, itself included, so it would pass the != tests and
        // needs its own checks. An infinity is accepted as long as the two ends differ.
        expected = graphics_failure ? graphics_failure
                   : (x1 != x2 && y1 != y2 && !std::isnan(x1) && !std::isnan(x2) && !std::isnan(y1) &&
                      !std::isnan(y2))
                       ? nullptr
                       : d::kIllegalFunctionCall;
        OPERATION("SetWorldWindow(%.9g, %.9g, %.9g, %.9g)", x1, y1, x2, y2);
        SetWorldWindow(x1, y1, x2, y2);
        break;
    }
    case 4: {
        const double c = AnyColour(in);
        // No mode check here: the colour alone decides, in text mode too.
        expected = ColourFailure(c, false);
        OPERATION("SetColor(%.17g)", c);
        SetColor(c);
        break;
    }
    case 5: {
        expected = graphics_failure;
        const float x = AnyCoordinate(in), y = AnyCoordinate(in);
        OutsideGuard guard;
        OPERATION("PlotPoint(%.9g, %.9g)", x, y);
        PlotPoint(x, y);
        guard.Check();
        break;
    }
    case 6: {
        expected = graphics_failure;
        const float x = AnyCoordinate(in), y = AnyCoordinate(in);
        OPERATION("ReadPoint(%.9g, %.9g)", x, y);
        const int c = ReadPoint(x, y);
        if (c < -1 || c > static_cast<int>(console::detail::g_fast_path.max_colour))
            Finding("ReadPoint out of range");
        break;
    }
    case 7:
    case 8:
    case 9: {
        const int which = in.ConsumeIntegralInRange<int>(0, 2);
        const float x1 = AnyCoordinate(in), y1 = AnyCoordinate(in), x2 = AnyCoordinate(in),
                    y2 = AnyCoordinate(in);
        const double c = AnyColour(in);
        // The mode failure takes precedence. In text mode a colour of 1e9 must give the illegal
        // function call and not the overflow.
        expected = graphics_failure ? graphics_failure : ColourFailure(c, false);
        OPERATION("%s(%.9g, %.9g, %.9g, %.9g, %.17g)",
                  which == 0   ? "DrawLine"
                  : which == 1 ? "DrawBox"
                               : "FillBox",
                  x1, y1, x2, y2, c);
        OutsideGuard guard;
        if (which == 0)
            DrawLine(x1, y1, x2, y2, c);
        else if (which == 1)
            DrawBox(x1, y1, x2, y2, c);
        else
            FillBox(x1, y1, x2, y2, c);
        guard.Check();
        break;
    }
    case 10:
    case 11: {
        const float x = AnyCoordinate(in), y = AnyCoordinate(in);
        const float r = in.ConsumeBool() ? static_cast<float>(in.ConsumeIntegralInRange<int>(0, 400)) * 0.5f
                                         : AnyFloat(in);
        const double c = AnyColour(in);
        const bool arc = in.ConsumeBool();
        const float start =
            arc ? (in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(0, 6.2831855f) : AnyFloat(in))
                : 0;
        // The radius and the start angle are checked by the console's own rules.
        any_failure_ok = true;
        OPERATION("DrawCircle(%.9g, %.9g, %.9g, %.17g, %s%.9g)", x, y, r, c, arc ? "start " : "no start ",
                  start);
        OutsideGuard guard;
        if (arc)
            DrawCircle(x, y, r, c, start);
        else
            DrawCircle(x, y, r, c);
        guard.Check();
        // Reaching this point means the call succeeded, so the mode and the colour must have been
        // valid. Unlike the line and box calls, a colour of -1 is allowed here.
        if (text_mode || ColourFailure(c, true))
            Finding("DrawCircle took an invalid argument");
        break;
    }
    case 12: {
        const double row = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-1, 32) : AnyDouble(in);
        const double col = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-1, 82) : AnyDouble(in);
        long r, c;
        // Both arguments are converted before either is tested against the grid, so row 0 with
        // column 1e9 is expected to overflow. When both are on the grid, expected stays null.
        if (!AsInteger(row, r) || !AsInteger(col, c))
            expected = d::kOverflow;
        else if (r < 1 || r > console::detail::State().text_rows || c < 1 ||
                 c > console::detail::State().text_cols)
            expected = d::kIllegalFunctionCall;
        OPERATION("LocateCursor(%.17g, %.17g)", row, col);
        LocateCursor(row, col);
        break;
    }
    case 13: {
        const std::string text = in.ConsumeRandomLengthString(200);
        OPERATION("PrintText(%zu characters)", text.size());
        PrintText(text, in.ConsumeBool() ? LineEnd::NewLine : LineEnd::Stay);
        break;
    }
    case 14: {
        const float v = AnyFloat(in);
        expected = std::isfinite(v) ? nullptr : d::kOverflow;
        OPERATION("PrintNumber(%.9g)", v);
        PrintNumber(v, in.ConsumeBool() ? LineEnd::NewLine : LineEnd::Stay);
        break;
    }
    case 15: {
        PushKeys(in);
        const std::string prompt = in.ConsumeRandomLengthString(90);
        OPERATION("InputNumber(%zu keys queued)", console::detail::KeysWaiting());
        // If the queued keys run out before the prompt is answered, the call ends the program with
        // kExitScriptExhausted and the checks below are skipped.
        const float v = InputNumber(prompt);
        if (!std::isfinite(v))
            Finding("InputNumber returned a non-finite value");
        if (console::detail::State().cursor_col != 1)
            Finding("cursor not at column 1 after the prompt");
        break;
    }
    case 16: {
        PushKeys(in);
        const int polls = in.ConsumeIntegralInRange<int>(0, 30);
        OPERATION("PollKey() x %d", polls);
        // There may be more polls than queued keys; an empty string passes the check. A key of two
        // characters must start with a zero character.
        for (int i = 0; i < polls; ++i) {
            const std::string key = PollKey();
            if (key.size() > 2 || (key.size() == 2 && key[0] != '\0'))
                Finding("PollKey returned a malformed key");
        }
        break;
    }
    case 17: {
        const double v = AnyDouble(in);
        // The comparison is false for NaN as well as for zero and negative values, so all of them
        // call for the failure.
        expected = v > 0 ? nullptr : d::kIllegalFunctionCall;
        OPERATION("Log(%.17g)", v);
        const double l = Log(v);
        if (!(l == l))
            Finding("Log returned NaN");
        break;
    }
    case 18: {
        const double v = AnyDouble(in);
        OPERATION("Exp(%.17g)", v);
        const double e = Exp(v);
        // Set only after Exp has returned, so a failure in Exp itself counts as a finding and only
        // ToSingle may overflow. Exp(100) is about 2.7e43, a valid double but beyond the largest
        // float.
        expected = std::isfinite(static_cast<float>(e)) ? nullptr : d::kOverflow;
        ToSingle(e);
        break;
    }
    case 19: {
        const double b = AnyDouble(in), e = AnyDouble(in);
        OPERATION("Pow(%.17g, %.17g)", b, e);
        any_failure_ok = true;
        const double p = Pow(b, e);
        // NaN is acceptable only if an argument was NaN. A negative base with a fractional
        // exponent, which has no real result, must therefore fail instead of returning NaN.
        if (std::isnan(p) && !std::isnan(b) && !std::isnan(e))
            Finding("Pow returned NaN for numbers");
        // The result is dropped; the line is there to run the functions on arbitrary arguments.
        // Any failure is still accepted at this point.
        ToSingle(Sqrt(std::fabs(AnyDouble(in))) + Sin(AnyDouble(in)) * 0 + Cos(0));
        break;
    }
    case 20: {
        OPERATION("Randomize, Random");
        Randomize(AnyDouble(in));
        const int n = in.ConsumeIntegralInRange<int>(0, 20);
        for (int i = 0; i < n; ++i) {
            const float r = Random();
            // Written as a negation so that NaN is caught too.
            if (!(r >= 0 && r < 1))
                Finding("Random outside [0, 1)");
        }
        break;
    }
    default: {
        OPERATION("SecondsSinceMidnight()");
        const float t = SecondsSinceMidnight();
        if (!(t >= 0 && t < 86400))
            Finding("clock outside the day");
        HideKeyLabels();
        break;
    }
    }
}

void CheckState(bool pixels) {
    const auto& s = console::detail::State();
    // The column may stand one past the last: with 80 columns, 81 passes and 82 is a finding.
    if (s.cursor_row < 1 || s.cursor_row > s.text_rows || s.cursor_col < 1 || s.cursor_col > s.text_cols + 1)
        Finding("cursor off the grid");
    if (s.mode != d::Mode::Text) {
        const d::PixelRect v = d::ViewRect();
        if (v.x1 < 0 || v.y1 < 0 || v.x2 >= d::ScreenWidth() || v.y2 >= d::ScreenHeight() || v.x1 > v.x2 ||
            v.y1 > v.y2)
            Finding("viewport off the screen");
        // Scanning every pixel is costly, so the caller asks for it only at the end of a sequence
        // and not after each step.
        if (pixels && AnyAbove(d::Pixels(), d::PixelCount(), d::g_fast_path.max_colour))
            Finding("pixel beyond the largest colour");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The console state is global and outlives one input. Resetting it first makes a finding
    // depend on this input alone.
    d::ResetConsole();
    // No run: the core's stand-in dispatcher gives no keys beyond those queued, the clock at 0.
    for (int step = 0; step < 200 && in.remaining_bytes() > 0; ++step) {
        // Declared outside the try block so that the handler can read them, and fresh for each
        // step.
        const char* expected = nullptr;
        bool any_failure_ok = false;
        try {
            Operation(in, expected, any_failure_ok);
        } catch (const ProgramEnd& end) {
            const std::string& m = end.message();
            // Tested before the message, since running out of keys is a normal end that no
            // operation announces in expected.
            if (end.status() == kExitScriptExhausted)
                return 0;  // a prompt ran out of keys
            if (end.status() != kExitFailure || (m != d::kIllegalFunctionCall && m != d::kOverflow))
                Finding("an end that is neither a normal end nor a console failure");
            // The null test must come before the comparison, which compares the text of the
            // message and needs a real string.
            if (!any_failure_ok && (!expected || m != expected))
                Finding("a failure the rules do not call for");
            // A failed operation must still leave the cursor, viewport and pixels valid, so the
            // full check runs here too.
            CheckState(true);
            return 0;  // a failure ends the program
        }
        // Reached only when the operation returned normally.
        if (expected)
            Finding("no failure where the rules call for one");
        CheckState(false);
    }
    CheckState(true);
    std::vector<std::uint8_t> rendered;
    d::RenderIndices(rendered);
    std::array<std::uint8_t, 256 * 3> palette;
    // PaletteRgb's result serves as the number of colours, so the largest valid index is one less:
    // 16 colours allow 0 to 15. With 256, AnyAbove returns without a scan.
    if (AnyAbove(rendered.data(), rendered.size(), static_cast<unsigned long>(d::PaletteRgb(palette) - 1)))
        Finding("rendered index beyond the palette");
    return 0;
}
