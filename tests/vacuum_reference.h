#pragma once
// Independent expectations for the two vacuum-quantum pictures (quensari and pelloran): the
// columns, the cosine sums and the world-to-pixel mapping worked out again from their rules,
// plus a host that counts the console operations a run performs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/core.h"

namespace vacuum_reference {

constexpr int kWidth = 640, kHeight = 480;
// The viewport both pictures use, inclusive.
constexpr int kLeft = 21, kTop = 21, kRight = 615, kBottom = 459;

constexpr std::uint8_t kBlue = 1, kGreen = 2, kLightCyan = 11, kLightRed = 12, kYellow = 14, kWhite = 15;

// The terms a single-precision counter can count: the whole part of the count, at most 2^24.
inline double TermsFor(double count) {
    return std::fmin(std::floor(count), 16777216.0);
}

// cos t + cos 2t + ... + cos nt with every partial sum rounded to single.
inline float CosineSum(float t, double count) {
    const long n = static_cast<long>(TermsFor(count));
    float sum = 0;
    for (long k = 1; k <= n; ++k)
        sum = static_cast<float>(std::cos(static_cast<double>(k) * static_cast<double>(t)) +
                                 static_cast<double>(sum));
    return sum;
}

struct Column {
    float phase, x;
};

// A mode 12 screen with the white viewport, yellow border and a world window.
class Screen {
public:
    Screen(float left, float bottom, float right, float top)
        : wx1_(left),
          wy2_(top),
          sx_(static_cast<float>((kRight - kLeft) / (static_cast<double>(right) - left))),
          sy_(static_cast<float>((kBottom - kTop) / (static_cast<double>(top) - bottom))),
          pixels_(kWidth * kHeight, 0) {
        for (int y = kTop - 1; y <= kBottom + 1; ++y)
            for (int x = kLeft - 1; x <= kRight + 1; ++x) {
                const bool edge = x == kLeft - 1 || x == kRight + 1 || y == kTop - 1 || y == kBottom + 1;
                at(x, y) = edge ? kYellow : kWhite;
            }
    }

    long PixelX(float x) const {
        return kLeft + std::lround(std::nearbyint((static_cast<double>(x) - wx1_) * sx_));
    }
    long PixelY(float y) const {
        return kTop + std::lround(std::nearbyint((static_cast<double>(wy2_) - y) * sy_));
    }

    void Horizontal(float y, float x1, float x2, std::uint8_t colour) {
        const long py = PixelY(y);
        if (py < kTop || py > kBottom)
            return;
        for (long px = std::max<long>(PixelX(x1), kLeft); px <= std::min<long>(PixelX(x2), kRight); ++px)
            at(static_cast<int>(px), static_cast<int>(py)) = colour;
    }

    void Vertical(float x, float y1, float y2, std::uint8_t colour) {
        const long px = PixelX(x);
        if (px < kLeft || px > kRight)
            return;
        long a = PixelY(y1), b = PixelY(y2);
        if (a > b)
            std::swap(a, b);
        for (long py = std::max<long>(a, kTop); py <= std::min<long>(b, kBottom); ++py)
            at(static_cast<int>(px), static_cast<int>(py)) = colour;
    }

    std::uint8_t& at(int x, int y) { return pixels_[static_cast<std::size_t>(y * kWidth + x)]; }
    std::uint8_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * kWidth + x)]; }
    float sx() const { return sx_; }
    float sy() const { return sy_; }

private:
    float wx1_, wy2_, sx_, sy_;
    std::vector<std::uint8_t> pixels_;
};

// A rectangle of pixels left out of a comparison (text cells).
struct Excluded {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool Contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The first pixel where actual differs from the expected screen, or "" when none does.
template <typename Actual>
std::string FirstDifference(const Screen& expected, const Actual& actual, Excluded skip = {}) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (skip.Contains(x, y))
                continue;
            const int got = actual(x, y), want = expected.at(x, y);
            if (got != want)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(got) + ", expected " + std::to_string(want);
        }
    return "";
}

// Runs a program's steps on a host that services every single operation: it counts the
// drawing, reading and mathematical operations done in a graphics mode, notes which of them
// changed the screen, hands out keys when the program asks for a line, and can queue a key at
// a given operation or empty poll, or stop the run at a given operation.
class CountingHost final : public console::detail::Dispatcher {
public:
    static constexpr std::uint64_t kNever = ~std::uint64_t{0};

    std::deque<console::detail::KeyCode> line_keys;  // given when a prompt waits
    std::uint64_t key_at_empty_poll = kNever;        // queue 'x' at this empty poll (1-based)
    std::uint64_t stop_at_operation = kNever;        // end the run when this operation begins
    std::uint64_t key_at_operation = kNever;         // queue 'k' as this operation begins

    std::uint64_t operations = 0;           // graphics-mode work operations begun
    std::uint64_t empty_polls = 0;          // polls that found no key
    std::vector<std::uint64_t> changed_by;  // graphics-mode operations that changed the screen
    std::vector<std::array<std::uint8_t, console::detail::kTextCols * console::detail::kTextRows>> text_seen;

    static constexpr int kStopped = 99;

    // Runs body and returns the status it ended with.
    int Run(void (*body)()) {
        using namespace console::detail;
        ResetConsole();
        const DispatcherScope dispatching(*this);
        ArmService(0, kNoPollTarget, false);  // the host at every operation
        int status = -1;
        try {
            body();
        } catch (const console::ProgramEnd& end) {
            status = end.status();
        }
        NoteChange();
        return status;
    }

    void Service(console::detail::ServicePoint where) override {
        using namespace console::detail;
        ArmService(0, kNoPollTarget, false);  // the host at every operation
        if (console::detail::State().mode == Mode::Text) {
            text_seen.push_back(console::detail::State().text_chars);
            return;
        }
        if (where == ServicePoint::Poll) {
            if (++empty_polls == key_at_empty_poll)
                PushKey('x');
            return;
        }
        NoteChange();
        ++operations;
        if (operations == key_at_operation)
            PushKey('k');
        if (operations == stop_at_operation)
            throw console::ProgramEnd(kStopped, "stopped");
    }

    void WaitForKey() override {
        if (line_keys.empty())
            throw console::ProgramEnd(console::kExitScriptExhausted, "no more keys");
        while (!line_keys.empty()) {
            console::detail::PushKey(line_keys.front());
            line_keys.pop_front();
        }
    }

    double ReadClock() override { return 0; }

    void Type(const std::string& text) {
        for (const char c : text)
            line_keys.push_back(static_cast<console::detail::KeyCode>(static_cast<unsigned char>(c)));
        line_keys.push_back('\r');
    }

private:
    // What changed since the last operation began is that operation's doing.
    void NoteChange() {
        using namespace console::detail;
        if (console::detail::State().mode != Mode::Text && console::detail::g_fast_path.screen_changed &&
            operations > 0)
            changed_by.push_back(operations);
        console::detail::g_fast_path.screen_changed = false;
    }
};

}  // namespace vacuum_reference
