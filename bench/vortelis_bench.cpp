// vortelis frames 1 to 301 with frame time 0, beside a direct kernel of the same sweep: the
// same generator and world-to-pixel arithmetic on a plain array, without the console's calls.
// The ratio of the two is printed after the run.
#include <benchmark/benchmark.h>
#include <console/program.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "ratio_reporter.h"
#include "support/argv.h"
#include "vortelis.h"

namespace {

constexpr int kFrames = 301;
// The same value as the "45000.5" passed to --clock in RunVortelis; the two must change together,
// or the kernel's seed and picture differ.
constexpr double kClock = 45000.5;

int RunVortelis() {
    std::vector<std::string> args{"vortelis", "--headless",
                                  "--clock",  "45000.5",
                                  "--keys",   "x0{Enter}{polls:" + std::to_string(kFrames - 1) + "}x"};
    std::vector<char*> argv = suite_test::ArgvOf(args);
    return console::RunProgram(static_cast<int>(args.size()), argv.data(), "vortelis", vortelis::Run);
}

// The sweep written directly: 320x200 colour indices, viewport (1,1)-(318,194), window
// (-160,-98)-(160,98) with single-precision scale factors.
struct Kernel {
    std::array<std::uint8_t, 320 * 200> screen{};
    std::uint32_t s = 327680;
    // 317 and 193 are the pixel steps across the viewport, 320 and 196 the window's extents. Keep
    // the rounding to single: it decides which points share a pixel.
    const float sx = static_cast<float>(317.0 / 320.0);
    const float sy = static_cast<float>(193.0 / 196.0);

    // Holds only for values below 2^51 in size: 2.5 gives 2, 3.5 gives 4.
    static double Round(double v) {
        constexpr double kShift = 6755399441055744.0;  // ties to even
        return (v + kShift) - kShift;
    }
    float Random() {
        s = (s * 16598013u + 12820163u) & 0xFFFFFFu;
        return static_cast<float>(s) * (1.0f / 16777216.0f);
    }
    // The pixel index of a world point, or -1 outside the viewport.
    long Index(float x, float y) const {
        // For (0, 0), 160 * sx lies just above 158.5 because the single is rounded up, so px is 1
        // + 159 = 160; likewise py is 1 + 97 = 98.
        const long px = 1 + static_cast<long>(Round((static_cast<double>(x) + 160.0) * sx));
        const long py = 1 + static_cast<long>(Round((98.0 - static_cast<double>(y)) * sy));
        if (px < 1 || px > 318 || py < 1 || py > 194)
            return -1;
        return py * 320 + px;
    }
    int Read(float x, float y) const {
        const long i = Index(x, y);
        return i < 0 ? -1 : screen[static_cast<std::size_t>(i)];
    }
    void Plot(float x, float y, std::uint8_t c) {
        const long i = Index(x, y);
        if (i >= 0)
            screen[static_cast<std::size_t>(i)] = c;
    }

    void Run() {
        screen.fill(0);
        // The frame lies just outside the viewport, so Plot cannot overwrite it and Read gives -1
        // there, not 14.
        for (int x = 0; x < 320; ++x)
            screen[static_cast<std::size_t>(x)] = screen[static_cast<std::size_t>(195 * 320 + x)] = 14;
        for (int y = 0; y <= 195; ++y)
            screen[static_cast<std::size_t>(y * 320)] = screen[static_cast<std::size_t>(y * 320 + 319)] = 14;
        // Restarting the state makes each run repeat the same sequence and picture.
        s = 327680;
        std::uint64_t bits;
        const double seed = static_cast<float>(kClock);
        std::memcpy(&bits, &seed, sizeof bits);
        // For 45000.5 the double's upper words are 0x40E5 and 0xF910; their XOR 0xB9F5 goes above
        // the kept low byte 0, giving 0xB9F500.
        s = (s & 0xFF) | ((static_cast<std::uint32_t>((bits >> 48) ^ (bits >> 32)) & 0xFFFF) << 8);
        float frame_colour = static_cast<float>(Random() * 254.0 + 1);
        Plot(0, 0, static_cast<std::uint8_t>(Round(frame_colour)));
        float half = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            // The colour is drawn before the divisor; swapping the two draws changes the picture.
            frame_colour = static_cast<float>(Random() * 253.0 + 1);
            const float divisor = static_cast<float>(Random() * 3.0 + 3);
            half += 1;
            // The sweep works in place: a cell reads neighbours already redrawn in this frame, so
            // the loop order shapes the result. Once half outgrows the viewport, outer cells still
            // cost their reads and plots.
            for (float cx = 0; cx <= half; cx += 1) {
                for (float cy = 0; cy <= half; cy += 1) {
                    const double sum = static_cast<double>(Read(cx + 1, cy)) + Read(cx - 1, cy) +
                                       Read(cx, cy + 1) + Read(cx, cy - 1);
                    // Four neighbours of 40 with divisor 4 keep 40; four of 0 give 0 and take the
                    // frame's colour, as do four of 200 with divisor 3 (266). Whatever is kept
                    // therefore fits a byte.
                    float colour = static_cast<float>(std::fabs(std::floor(sum / divisor)));
                    if (colour <= 12 || colour >= 234)
                        colour = frame_colour;
                    const auto c = static_cast<std::uint8_t>(Round(colour));
                    Plot(cx, cy, c);
                    Plot(cx, -cy, c);
                    Plot(-cx, cy, c);
                    Plot(-cx, -cy, c);
                }
            }
        }
    }
};

void BM_VortelisFrames(benchmark::State& state) {
    for (auto _ : state) {
        if (RunVortelis() != 0) {
            state.SkipWithError("vortelis did not end normally");
            return;
        }
        benchmark::DoNotOptimize(console::detail::Pixels());
    }
    // The kernel must do the very same work: compare the pictures once.
    Kernel kernel;
    kernel.Run();
    // Outside the timed loop, so the check adds nothing to the measured time; it sees the last
    // iteration's picture.
    if (std::memcmp(kernel.screen.data(), console::detail::Pixels(), kernel.screen.size()) != 0)
        state.SkipWithError("the direct kernel draws a different picture");
}
BENCHMARK(BM_VortelisFrames)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_DirectKernel(benchmark::State& state) {
    // Built once, since Run resets both screen and generator itself.
    Kernel kernel;
    for (auto _ : state) {
        kernel.Run();
        benchmark::DoNotOptimize(kernel.screen.data());
    }
}
BENCHMARK(BM_DirectKernel)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    return suite_bench::RunWithRatio(argc, argv, "BM_VortelisFrames", "BM_DirectKernel",
                                     "vortelis / direct kernel (CPU time)");
}
