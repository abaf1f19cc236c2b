// The SDL2 window host without a display: SDL's offscreen video driver, keys and close
// requests injected as SDL events, frames observed as the window host presents them.
#include <SDL.h>
#include <console/graphics.h>
#include <console/numeric.h>
#include <console/text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/font.h"
#include "hosts/window/presentation_geometry.h"
#include "hosts/window/text_input.h"
#include "run/observers.h"
#include "run/run_program.h"
#include "support/sdl_events.h"
#include "support/test_support.h"
#include "support/window_run.h"
#include "vortelis.h"

namespace {
using Observers = console::RunObservers;
using console::PresentedFrame;

// ---- Pure parts ----------------------------------------------------------------------------

TEST(PresentationGeometry, FitsTheLargestWholeMultipleOfTheFourByThreeGrid) {
    struct Case {
        int out_w, out_h, mode_w;
        console::detail::PictureRect expected;
    };
    const Case cases[] = {
        // Mode 13 (320x200) is laid out on 320x240: exactly 4x in 1280x960.
        {1280, 960, 320, {0, 0, 1280, 960}},
        // The same window shows the 640-wide modes (mode 12, text 640x400) at 2x.
        {1280, 960, 640, {0, 0, 1280, 960}},
        // Full HD: 4x for mode 13 (1280x960), 2x for mode 12, centred with bars.
        {1920, 1080, 320, {320, 60, 1280, 960}},
        {1920, 1080, 640, {320, 60, 1280, 960}},
        // A window resized a little beyond 2x keeps 2x and letterboxes.
        {1400, 1000, 640, {60, 20, 1280, 960}},
        // A HiDPI output twice the window's size in points gets twice the scale.
        {2560, 1920, 640, {0, 0, 2560, 1920}},
        // A tall window: the width decides.
        {700, 2000, 640, {30, 760, 640, 480}},
        // Smaller than one grid: the largest 4:3 rectangle, never cropped.
        {600, 300, 640, {100, 0, 400, 300}},
        {400, 600, 640, {0, 150, 400, 300}},
        {319, 239, 320, {0, 0, 318, 239}},
        {0, 480, 640, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::detail::FitPicture(c.out_w, c.out_h, c.mode_w), c.expected)
            << c.out_w << "x" << c.out_h << " mode width " << c.mode_w;
    }
}

TEST(PresentationGeometry, SquarePixelsGiveEveryRowAndColumnTheSameSize) {
    struct Case {
        int out_w, out_h, mode_w, mode_h;
        console::detail::PictureRect expected;
    };
    const Case cases[] = {
        // Mode 13 at 3 fills 960x600; in 1280x960 it is at 4 (1280x800) with bars above and below.
        {960, 600, 320, 200, {0, 0, 960, 600}},
        {1280, 960, 320, 200, {0, 80, 1280, 800}},
        // The text mode and mode 12 in the same window: 2 and 2.
        {1280, 960, 640, 400, {0, 80, 1280, 800}},
        {1280, 960, 640, 480, {0, 0, 1280, 960}},
        // A window between two scales keeps the smaller one, centred.
        {1000, 700, 320, 200, {20, 50, 960, 600}},
        // Smaller than the mode: the largest rectangle of its proportions, never cropped.
        {320, 300, 640, 400, {0, 50, 320, 200}},
        {0, 100, 320, 200, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto fit = console::detail::FitSquarePicture(c.out_w, c.out_h, c.mode_w, c.mode_h);
        EXPECT_EQ(fit, c.expected) << c.out_w << "x" << c.out_h << " mode " << c.mode_w << "x" << c.mode_h;
        EXPECT_EQ(console::detail::FitPicture(c.out_w, c.out_h, c.mode_w, c.mode_h, console::Aspect::Square),
                  fit);
        // Whole scales: every source row and column covers the same number of output ones.
        if (fit.w >= c.mode_w) {
            EXPECT_EQ(fit.w % c.mode_w, 0);
            EXPECT_EQ(fit.h % c.mode_h, 0);
            EXPECT_EQ(fit.w / c.mode_w, fit.h / c.mode_h);
        }
    }
    // At 4:3 the same call is the 4:3 fit: 320x200 on 320x240 grids.
    EXPECT_EQ(console::detail::FitPicture(1280, 960, 320, 200, console::Aspect::FourThree),
              console::detail::FitPicture(1280, 960, 320));
}

// The fit mode fills the output at the picture's proportions, at any size.
TEST(PresentationGeometry, TheFitModeFillsTheOutputAtThePicturesProportions) {
    using console::Aspect;
    using console::detail::PictureRect;
    struct Case {
        int out_w, out_h, mode_w, mode_h;
        Aspect aspect;
        PictureRect expected;
    };
    const Case cases[] = {
        // 1000x700 at 4:3: 933x700, whatever the mode; the whole-number fit would be 640x480.
        {1000, 700, 640, 480, Aspect::FourThree, {33, 0, 933, 700}},
        {1000, 700, 320, 200, Aspect::FourThree, {33, 0, 933, 700}},
        {1000, 700, 640, 400, Aspect::FourThree, {33, 0, 933, 700}},
        // Square pixels keep the mode's own proportions: 320x200 is 16:10.
        {1000, 700, 320, 200, Aspect::Square, {0, 37, 1000, 625}},
        {1000, 700, 640, 480, Aspect::Square, {33, 0, 933, 700}},
        // A tall output: the width decides.
        {800, 1000, 640, 480, Aspect::FourThree, {0, 200, 800, 600}},
        // A whole multiple is filled as the whole-number fit fills it.
        {1280, 960, 320, 200, Aspect::FourThree, {0, 0, 1280, 960}},
        {1, 1, 640, 480, Aspect::FourThree, {0, 0, 1, 1}},
        {0, 700, 640, 480, Aspect::FourThree, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console::detail::FillPicture(c.out_w, c.out_h, c.mode_w, c.mode_h, c.aspect), c.expected)
            << c.out_w << "x" << c.out_h << " mode " << c.mode_w << "x" << c.mode_h;
}

// Sharp bilinear: a whole-number prescale that reaches the picture, then a linear step down to
// it, so that an output pixel blends two source pixels only where they meet, at most one pixel
// at each edge, and is a source pixel's own colour everywhere else.
TEST(PresentationGeometry, SharpBilinearBlendsOnlyWhereTwoPixelsMeet) {
    using console::detail::Prescale;
    using console::detail::SharpTap;
    using console::detail::SharpTaps;
    // The smallest whole scale that reaches the picture in each direction.
    EXPECT_EQ(console::detail::SharpPrescale({33, 0, 933, 700}, 320, 200), (Prescale{3, 4}));
    EXPECT_EQ(console::detail::SharpPrescale({33, 0, 933, 700}, 640, 480), (Prescale{2, 2}));
    EXPECT_EQ(console::detail::SharpPrescale({0, 0, 1280, 960}, 640, 480), (Prescale{2, 2}));
    EXPECT_EQ(console::detail::SharpPrescale({0, 0, 300, 200}, 640, 480), (Prescale{1, 1}));

    std::vector<SharpTap> taps;
    // Two pixels prescaled by 2 (four) into three: the middle one halves them.
    SharpTaps(2, 2, 3, taps);
    EXPECT_EQ(taps, (std::vector<SharpTap>{{0, 0, 0}, {0, 1, 128}, {1, 1, 0}}));
    // An exact multiple is nearest neighbour: no blends.
    SharpTaps(320, 2, 640, taps);
    for (int i = 0; i < 640; ++i)
        ASSERT_EQ(taps[static_cast<std::size_t>(i)], (SharpTap{i / 2, i / 2, 0})) << i;

    struct Case {
        int source, output;
    };
    for (const Case c : {Case{320, 933}, Case{200, 700}, Case{640, 933}, Case{480, 700}, Case{640, 1000},
                         Case{400, 1079}, Case{320, 321}}) {
        SCOPED_TRACE(std::to_string(c.source) + " into " + std::to_string(c.output));
        const int k = console::detail::SharpPrescale({0, 0, c.output, c.output}, c.source, c.source).x;
        SharpTaps(c.source, k, c.output, taps);
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.output));
        EXPECT_EQ(taps.front(), (SharpTap{0, 0, 0}));
        EXPECT_EQ(taps.back(), (SharpTap{c.source - 1, c.source - 1, 0}));
        // Per source pixel: the output pixels it is the most of, and the blends after it.
        std::vector<int> blends(static_cast<std::size_t>(c.source), 0),
            most(static_cast<std::size_t>(c.source), 0);
        for (std::size_t i = 0; i < taps.size(); ++i) {
            const SharpTap& t = taps[i];
            if (t.weight == 0) {
                EXPECT_EQ(t.second, t.first) << i;
            } else {
                EXPECT_EQ(t.second, t.first + 1) << i;
                EXPECT_GT(t.weight, 0) << i;
                EXPECT_LT(t.weight, 256) << i;
                ++blends[static_cast<std::size_t>(t.first)];
            }
            ++most[static_cast<std::size_t>(t.weight <= 128 ? t.first : t.second)];
            if (i > 0) {
                const SharpTap& before = taps[i - 1];
                EXPECT_TRUE(t.first > before.first || (t.first == before.first && t.weight >= before.weight))
                    << i;
            }
        }
        // No pixel is lost (each is the most of some output pixel: under 2x, a pixel between two
        // blends may show in no output pixel alone), and each edge blends at most one.
        for (int p = 0; p < c.source; ++p) {
            EXPECT_GE(most[static_cast<std::size_t>(p)], 1) << "pixel " << p;
            EXPECT_LE(blends[static_cast<std::size_t>(p)], 1) << "the edge after pixel " << p;
        }
    }
}

TEST(PresentationGeometry, TheWindowFitsTheDisplayWithItsDecorations) {
    using console::Aspect;
    struct Case {
        Aspect aspect;
        int mode_w, mode_h, usable_w, usable_h, wanted, scale;
    };
    const Case cases[] = {
        // At 4:3 the window is 640N x 480N whatever the mode.
        {Aspect::FourThree, 640, 400, 1920, 1040, 0, 2},  // 1280x960 fits under the title bar
        {Aspect::FourThree, 640, 400, 1280, 1000, 0, 1},  // 2x would leave no room for the title bar
        {Aspect::FourThree, 640, 400, 1280, 1024, 0, 2},
        {Aspect::FourThree, 640, 400, 2560, 1400, 0, 2},
        {Aspect::FourThree, 320, 200, 3840, 2100, 0, 4},
        {Aspect::FourThree, 640, 480, 1024, 768, 0, 1},
        {Aspect::FourThree, 640, 480, 800, 500, 0, 1},  // never below 1
        // A scale asked for is kept where it fits and lowered to the largest that does.
        {Aspect::FourThree, 640, 400, 3840, 2100, 2, 2},
        {Aspect::FourThree, 640, 400, 1024, 768, 3, 1},
        {Aspect::FourThree, 640, 400, 1280, 1024, 3, 2},
        // Square pixels: the mode's own size times the scale.
        {Aspect::Square, 320, 200, 1024, 768, 0, 3},  // 960x600
        {Aspect::Square, 640, 400, 1024, 768, 0, 1},
        {Aspect::Square, 640, 400, 1920, 1080, 0, 2},
        {Aspect::Square, 320, 200, 1920, 1080, 0, 5},
        {Aspect::Square, 640, 480, 1920, 1080, 3, 2},
        {Aspect::Square, 320, 200, 1920, 1080, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            console::detail::FittingScale(c.aspect, c.mode_w, c.mode_h, c.usable_w, c.usable_h, c.wanted),
            c.scale)
            << c.mode_w << "x" << c.mode_h << " on " << c.usable_w << "x" << c.usable_h << " wanted "
            << c.wanted;
    }
    using console::detail::WindowSize;
    EXPECT_EQ(console::detail::WindowAtScale(Aspect::FourThree, 320, 200, 2), (WindowSize{1280, 960}));
    EXPECT_EQ(console::detail::WindowAtScale(Aspect::Square, 320, 200, 3), (WindowSize{960, 600}));
    // The smallest window drops no pixel: 640x480 at 4:3 for every mode, the mode itself square.
    EXPECT_EQ(console::detail::MinimumWindow(Aspect::FourThree, 320, 200), (WindowSize{640, 480}));
    EXPECT_EQ(console::detail::MinimumWindow(Aspect::Square, 640, 400), (WindowSize{640, 400}));
}

TEST(TextInput, MapsTypedCharactersToCodePage866) {
    struct Case {
        const char* utf8;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"Az 0~", {'A', 'z', ' ', '0', '~'}},
        // Cyrillic capitals from 80h, small letters in two runs (A0h-AFh, E0h-EFh).
        {"\xD0\x90\xD0\xAF\xD0\xB0\xD0\xBF\xD1\x80\xD1\x8F", {0x80, 0x9F, 0xA0, 0xAF, 0xE0, 0xEF}},
        {"\xD0\x81\xD1\x91", {0xF0, 0xF1}},          // Yo, yo
        {"\xE2\x84\x96\xC2\xB0", {0xFC, 0xF8}},      // numero sign, degree sign
        {"\xE2\x96\x91\xE2\x95\xAC", {0xB0, 0xCE}},  // light shade, double cross
        {"\xE2\x82\xAC\xC3\xA9", {}},                // euro, e acute: not in the code page
        {"\xF0\x9F\x98\x80x", {'x'}},                // an emoji is left out
        {"\x01\x7F", {}},                            // control characters come from keys
        {"\xC0\xAF"
         "a",
         {'a'}},  // overlong slash
        {"\xD0"
         "b",
         {'b'}},  // truncated sequence
        {"\x80\xBF"
         "c",
         {'c'}},  // stray continuation bytes
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out;
        console::detail::AppendCp866(c.utf8, out);
        EXPECT_EQ(out, c.expected) << c.utf8;
    }
}

// ---- In a window -----------------------------------------------------------------------------

using suite_test::TheWindow;
using suite_test::WindowRun;

WindowRun RunInWindow(console::ProgramBody body, const Observers& observers = {},
                      const std::vector<std::string>& options = {}) {
    return suite_test::RunInWindow("windowtest", body, observers, options);
}

void PushKey(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    ASSERT_TRUE(suite_test::PushKey(scancode, sym, mod)) << SDL_GetError();
}

void PushRepeat(SDL_Scancode scancode, SDL_Keycode sym) {
    ASSERT_TRUE(suite_test::PushKey(scancode, sym, KMOD_NONE, true)) << SDL_GetError();
}

void PushText(const char* utf8) {
    ASSERT_TRUE(suite_test::PushText(utf8)) << SDL_GetError();
}

void PushQuit() {
    ASSERT_TRUE(suite_test::PushQuit()) << SDL_GetError();
}

void PushEnter() {
    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
}

// Collects what PollKey returns until the '#' that ends every key sequence below.
std::vector<std::string> g_polled;

void PollUntilHash() {
    for (;;) {
        const std::string key = console::PollKey();
        if (key == "#")
            console::EndProgram();
        if (!key.empty())
            g_polled.push_back(key);
    }
}

std::string Extended(int scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

TEST(WindowHost, KeyEventsReachPollKeyWithTheirCodes) {
    struct Key {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        std::string expected;  // "" for a key that gives nothing
    };
    const std::vector<Key> keys = {
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, "\r"},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, "\r"},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, "\b"},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, "\x1B"},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, "\t"},
        // F1 is the host's panel of keys; with Ctrl it is the program's.
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, ""},
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_LCTRL, Extended(59)},
        {SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE, Extended(63)},
        {SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, Extended(68)},
        {SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, Extended(133)},
        {SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, Extended(134)},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, Extended(72)},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, Extended(80)},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, Extended(75)},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, Extended(77)},
        {SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, Extended(71)},
        {SDL_SCANCODE_END, SDLK_END, KMOD_NONE, Extended(79)},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, Extended(73)},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, Extended(81)},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, Extended(82)},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, Extended(83)},
        // The keypad is a second set of cursor keys with Num Lock off; with it on, its
        // digits come as text input (and the key event itself gives nothing).
        {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, Extended(72)},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, Extended(83)},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, ""},
        // Modifiers alone are no key; letters come only as text.
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, ""},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, ""},
        {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, ""},
        {SDL_SCANCODE_A, SDLK_a, KMOD_NONE, ""},
        // Alt+Enter is the host's full-screen switch and never reaches the program.
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, ""},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, ""},
    };
    static const std::vector<Key>* g_keys;
    g_keys = &keys;
    g_polled.clear();
    const WindowRun run = RunInWindow([] {
        for (const Key& k : *g_keys)
            PushKey(k.scancode, k.sym, k.mod);
        PushText("a");
        PushText("\xD0\xB6");  // Cyrillic zhe, A6h
        PushText("#");
        PollUntilHash();
    });
    ASSERT_EQ(run.status, 0) << run.error_output;
    std::vector<std::string> expected;
    for (const Key& k : keys)
        if (!k.expected.empty())
            expected.push_back(k.expected);
    expected.push_back("a");
    expected.push_back("\xA6");
    EXPECT_EQ(g_polled, expected);
}

float g_value = 0;

TEST(WindowHost, InputNumberReadsTypedKeysWithLineEditing) {
    g_value = -1;
    const WindowRun run = RunInWindow([] {
        // "193", Backspace held (one press, one repeat), "7.5", Enter: 17.5. Esc clears a
        // whole line.
        PushText("1");
        PushText("9");
        PushText("3");
        PushKey(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
        PushRepeat(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
        PushText("9");
        PushKey(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
        PushText("7");
        PushText(".5");
        PushEnter();
        g_value = console::InputNumber("T=");
        if (g_value != 17.5f)
            console::EndProgram();
        PushText("99");
        PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        PushText("4");
        PushEnter();
        g_value = console::InputNumber("U=");
    });
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(g_value, 4.0f);
}

// What the prompt looked like at the moments the host blocked.
struct WaitRecord {
    std::vector<std::uint8_t> frame;
    int width = 0, height = 0;
    bool keys_empty = false;
};
std::vector<WaitRecord> g_waits;
std::vector<std::uint8_t> g_last_frame;
int g_last_w = 0, g_last_h = 0, g_last_palette = 0;

Observers RecordingObservers(std::function<void(std::size_t wait_number)> on_wait) {
    Observers observers;
    observers.frame = [](const PresentedFrame& f) {
        g_last_frame.assign(f.indices, f.indices + static_cast<std::ptrdiff_t>(f.width) * f.height);
        g_last_w = f.width;
        g_last_h = f.height;
        g_last_palette = f.palette_size;
    };
    observers.wait = [on_wait] {
        g_waits.push_back({g_last_frame, g_last_w, g_last_h, (console::detail::KeysWaiting() == 0)});
        on_wait(g_waits.size());
    };
    g_waits.clear();
    g_last_frame.clear();
    return observers;
}

// The expected pixels of one character cell drawn with the 8x16 or 8x8 font.
void ExpectGlyph(const WaitRecord& w, int col, int row, int cell_h, std::uint8_t ch, std::uint8_t colour) {
    const std::uint8_t* glyph =
        cell_h == 16 ? &console::detail::Font8x16()[ch * 16u] : &console::detail::Font8x8()[ch * 8u];
    for (int y = 0; y < cell_h; ++y)
        for (int x = 0; x < 8; ++x) {
            const int px = col * 8 + x, py = row * cell_h + y;
            const std::uint8_t want = (glyph[y] & (0x80 >> x)) ? colour : 0;
            ASSERT_EQ(w.frame[static_cast<std::size_t>(py * w.width + px)], want)
                << "char " << int(ch) << " at pixel " << px << "," << py;
        }
}

TEST(WindowHost, PresentsTheScreenAndTheCursorBeforeBlockingForAKey) {
    g_value = -1;
    const Observers observers = RecordingObservers([](std::size_t n) {
        if (n == 1) {
            PushText("7");
            PushEnter();
        }
    });
    const WindowRun run = RunInWindow(
        [] {
            console::SetScreenMode(12);
            console::SetColor(14);
            console::PlotPoint(100, 200);
            console::LocateCursor(3, 5);
            g_value = console::InputNumber("T=");
        },
        observers);
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(g_value, 7.0f);
    ASSERT_FALSE(g_waits.empty());
    const WaitRecord& w = g_waits.front();
    EXPECT_TRUE(w.keys_empty);
    ASSERT_EQ(w.width, 640);
    ASSERT_EQ(w.height, 480);
    // The point drawn before the prompt, and the prompt itself, are on the screen shown.
    EXPECT_EQ(w.frame[200 * 640 + 100], 14);
    ExpectGlyph(w, 4, 2, 16, 'T', 14);
    ExpectGlyph(w, 5, 2, 16, '=', 14);
    // The cursor: the bottom two lines of the next cell, in the text's colour.
    for (int y = 14; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(w.frame[static_cast<std::size_t>((2 * 16 + y) * 640 + 6 * 8 + x)], 14);
    // The cursor is shown only in the presented frame, never written into the screen.
    EXPECT_EQ(console::detail::Pixels()[static_cast<std::size_t>((2 * 16 + 15) * 640 + 7 * 8)], 0);
}

TEST(WindowHost, TheCursorBlinksWhileThePromptWaits) {
    // The cursor cell of an empty prompt in the text mode: row 1, column 1.
    const auto cursor_on = [](const WaitRecord& w) {
        return w.frame[static_cast<std::size_t>(15 * 640)] == 7;
    };
    static bool g_seen_off;
    g_seen_off = false;
    const Observers observers = RecordingObservers([cursor_on](std::size_t n) {
        if (!cursor_on(g_waits.back()))
            g_seen_off = true;
        if (g_seen_off || n > 50)
            PushEnter();
    });
    const WindowRun run = RunInWindow([] { console::InputNumber(""); }, observers);
    ASSERT_EQ(run.status, 0) << run.error_output;
    ASSERT_GE(g_waits.size(), 2u);
    EXPECT_TRUE(cursor_on(g_waits.front()));
    EXPECT_TRUE(g_seen_off);
}

TEST(WindowHost, TextModeIsRenderedThroughItsFont) {
    const Observers observers = RecordingObservers([](std::size_t) { PushEnter(); });
    const WindowRun run = RunInWindow(
        [] {
            console::PrintText("Hi \xA6", console::LineEnd::NewLine);
            console::InputNumber("");
        },
        observers);
    ASSERT_EQ(run.status, 0) << run.error_output;
    ASSERT_FALSE(g_waits.empty());
    const WaitRecord& w = g_waits.front();
    ASSERT_EQ(w.width, 640);
    ASSERT_EQ(w.height, 400);
    ExpectGlyph(w, 0, 0, 16, 'H', 7);
    ExpectGlyph(w, 1, 0, 16, 'i', 7);
    ExpectGlyph(w, 3, 0, 16, 0xA6, 7);
    EXPECT_EQ(g_last_palette, 16);
}

TEST(WindowHost, TheWindowIsNamedAfterTheProgramAndSizedByItsScale) {
    struct Case {
        std::vector<std::string> options;
        int w, h;
        std::string error_output;
    };
    // The offscreen driver's display is 1024x768: room for one 640x480 and no more, so a larger
    // scale is lowered, with one line that says so. Square pixels show the text mode the
    // console starts in at its own 640x400.
    const std::string lowered = "windowtest: --scale 2 does not fit the screen's usable area of 1024x768: ";
    const Case cases[] = {
        {{}, 640, 480, ""},
        {{"--scale", "1"}, 640, 480, ""},
        {{"--scale", "2"}, 640, 480, lowered + "the window is at 1\n"},
        {{"--scale=3"},
         640,
         480,
         "windowtest: --scale 3 does not fit the screen's usable area of 1024x768: the window is at 1\n"},
        {{"--aspect", "square"}, 640, 400, ""},
        {{"--aspect", "square", "--scale", "2"}, 640, 400, lowered + "the window is at 1 for 640x400\n"},
    };
    for (const Case& c : cases) {
        static int g_w, g_h, g_min_w, g_min_h;
        static std::string g_title;
        g_w = g_h = g_min_w = g_min_h = 0;
        const WindowRun run = RunInWindow(
            [] {
                SDL_Window* window = TheWindow();
                if (!window)
                    return;
                SDL_GetWindowSize(window, &g_w, &g_h);
                SDL_GetWindowMinimumSize(window, &g_min_w, &g_min_h);
                g_title = SDL_GetWindowTitle(window);
            },
            {}, c.options);
        ASSERT_EQ(run.status, 0) << run.error_output;
        EXPECT_EQ(g_w, c.w);
        EXPECT_EQ(g_h, c.h);
        EXPECT_EQ(run.error_output, c.error_output);
        // Never smaller than the screen at scale 1: no pixel is ever dropped.
        EXPECT_EQ(g_min_w, c.w);
        EXPECT_EQ(g_min_h, c.h);
        EXPECT_EQ(g_title, "windowtest");
    }
}

// With square pixels the window takes the size of each mode the program turns to, at the
// scale asked for or, where that does not fit, the largest that does; and its minimum with it.
TEST(WindowHost, WithSquarePixelsTheWindowFollowsTheMode) {
    struct Size {
        int mode_w, w, h, min_w, min_h;
        bool operator==(const Size&) const = default;
    };
    static std::vector<Size> g_sizes;
    g_sizes.clear();
    Observers observers;
    observers.frame = [](const PresentedFrame& f) {
        SDL_Window* window = TheWindow();
        Size size{f.width, 0, 0, 0, 0};
        SDL_GetWindowSize(window, &size.w, &size.h);
        SDL_GetWindowMinimumSize(window, &size.min_w, &size.min_h);
        if (g_sizes.empty() || !(g_sizes.back() == size))
            g_sizes.push_back(size);
    };
    const WindowRun run = RunInWindow(
        [] {
            const auto until_presented = [](int width) {
                while (g_sizes.empty() || g_sizes.back().mode_w != width)
                    console::PollKey();
            };
            until_presented(640);
            console::SetScreenMode(13);
            console::PlotPoint(1, 1);
            until_presented(320);
            console::SetScreenMode(12);
            console::PlotPoint(1, 1);
            until_presented(640);
        },
        observers, {"--aspect", "square", "--scale", "3"});
    ASSERT_EQ(run.status, 0) << run.error_output;
    const std::vector<Size> expected = {
        {640, 640, 400, 640, 400},  // the text mode: 3 would be 1920x1200
        {320, 960, 600, 320, 200},  // mode 13 at 3
        {640, 640, 480, 640, 480},  // mode 12: 3 would be 1920x1440
    };
    EXPECT_EQ(g_sizes, expected);
    EXPECT_EQ(run.error_output,
              "windowtest: --scale 3 does not fit the screen's usable area of 1024x768: the window is at 1 "
              "for 640x400\n"
              "windowtest: --scale 3 does not fit the screen's usable area of 1024x768: the window is at 1 "
              "for 640x480\n");
}

TEST(WindowHost, AltEnterSwitchesFullScreenAndBack) {
    static std::vector<bool> g_fullscreen;
    g_fullscreen.clear();
    const WindowRun run = RunInWindow(
        [] {
            SDL_Window* window = TheWindow();
            if (!window)
                return;
            const auto full = [window] {
                return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                       SDL_WINDOW_FULLSCREEN_DESKTOP;
            };
            g_fullscreen.push_back(full());
            for (int i = 0; i < 2; ++i) {
                PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT);
                PushText("#");
                while (console::PollKey() != "#") {
                }
                g_fullscreen.push_back(full());
            }
        },
        {}, {"--fullscreen"});
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(g_fullscreen, (std::vector<bool>{true, false, true}));
}

TEST(WindowHost, CloseRequestsEndTheRunWithStatusZero) {
    // A close while the program computes without polling, far from its end.
    WindowRun run = RunInWindow([] {
        PushQuit();
        for (double i = 0;; i += 1)
            console::Sin(i);
    });
    EXPECT_EQ(run.status, 0) << run.error_output;

    // The window's close button, while the program polls.
    run = RunInWindow([] {
        SDL_Window* window = TheWindow();
        ASSERT_NE(window, nullptr);
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&event);
        for (;;)
            console::PollKey();
    });
    EXPECT_EQ(run.status, 0) << run.error_output;

    // A close while the prompt waits for a key.
    run = RunInWindow([] { console::InputNumber("?"); }, RecordingObservers([](std::size_t) { PushQuit(); }));
    EXPECT_EQ(run.status, 0) << run.error_output;
}

TEST(WindowHost, TerminationSignalsEndTheRunCleanly) {
    struct Case {
        int signal_number, status;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
        static int g_signal_number;
        g_signal_number = c.signal_number;
        const WindowRun run = RunInWindow([] {
            std::raise(g_signal_number);
            for (;;)
                console::PollKey();
        });
        EXPECT_EQ(run.status, c.status) << run.error_output;
    }
    // The handlers are the previous ones again after the run.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(WindowHost, AFailureStaysOnTheLastTextRowUntilAKey) {
    const Observers observers = RecordingObservers([](std::size_t n) {
        if (n == 1)
            PushText("x");
    });
    const WindowRun run = RunInWindow(
        [] {
            console::SetScreenMode(13);
            // A key typed before the failure does not end the wait.
            PushText("q");
            for (int i = 0; i < 100000; ++i)
                console::Sin(i);
            console::Log(-1);
        },
        observers);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error_output.find("Illegal function call"), std::string::npos);
    ASSERT_EQ(g_waits.size(), 1u);
    const WaitRecord& w = g_waits.front();
    ASSERT_EQ(w.width, 320);
    ASSERT_EQ(w.height, 200);
    const std::string message = "Illegal function call";
    for (std::size_t i = 0; i < message.size(); ++i)
        ExpectGlyph(w, static_cast<int>(i), 24, 8, static_cast<std::uint8_t>(message[i]), 15);
    // A close ends the failure's wait too, and the status stays 1.
    const WindowRun closed =
        RunInWindow([] { console::Log(0); }, RecordingObservers([](std::size_t) { PushQuit(); }));
    EXPECT_EQ(closed.status, 1);
}

TEST(WindowHost, NoDisplayIsAUsageErrorThatSuggestsHeadless) {
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "a display is available here";
    std::vector<std::string> args{"windowtest"};
    std::vector<char*> argv{args[0].data(), nullptr};
    unsetenv("SDL_VIDEODRIVER");
    testing::internal::CaptureStderr();
    const int status = console::RunProgram(1, argv.data(), "windowtest", [] {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_NE(err.find("not available"), std::string::npos) << "SDL's own reason: " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The same picture as headless: the window host changes nothing the program sees.
TEST(WindowHost, VortelisDrawsTheSamePictureAsHeadless) {
    constexpr int kFrames = 200;
    static bool typed, ended;
    static std::uint64_t first_poll;
    typed = ended = false;
    Observers observers;
    observers.service = [](console::detail::ServicePoint) {
        if (!typed) {
            PushText("x");
            PushText("0");
            PushEnter();
            typed = true;
            first_poll = console::detail::EmptyPolls();
        } else if (!ended && console::detail::EmptyPolls() - first_poll >= kFrames) {
            PushText("x");
            ended = true;
        }
    };
    int presents_of_mode13 = 0;
    observers.frame = [&](const PresentedFrame& f) {
        if (f.width == 320 && f.height == 200 && f.palette_size == 256)
            ++presents_of_mode13;
    };
    const WindowRun run = RunInWindow(vortelis::Run, observers, {"--clock", "45000.5"});
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_GT(presents_of_mode13, 0);
    const std::vector<std::uint8_t> shown = suite_test::ScreenPixels();
    // The key comes at the first service point after the 200th frame's poll: in the frame after
    // it, or, where a frame takes less than the host's stretch between service points, a frame
    // or so later. The headless run is given the frames the window ran.
    const std::uint64_t frames = console::detail::EmptyPolls() - first_poll;
    ASSERT_GE(frames, static_cast<std::uint64_t>(kFrames));
    ASSERT_LE(frames, static_cast<std::uint64_t>(kFrames) + 10);
    const auto headless = suite_test::RunHeadless(
        "vortelis", vortelis::Run,
        {"--clock", "45000.5", "--keys", "x0{Enter}{polls:" + std::to_string(frames) + "}x"});
    ASSERT_EQ(headless.status, 0) << headless.error_output;
    EXPECT_EQ(suite_test::ScreenPixels(), shown) << "after " << frames << " frames";
}

}  // namespace
