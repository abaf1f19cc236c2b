// The real programs in windows on a virtual X server of 1024x768 (Xvfb, support/x_server.h),
// driven with xdotool as a user would drive them: the pace of --speed and the pause seen in
// Alt+S snapshots, the snapshot against the pixels the X server shows, square pixels, the fit
// mode, the window's size on a small screen and in a full screen of its own, the host's keys at
// a prompt, and typed runs replayed from their journals; without direct rendering on the
// server the window starts without OpenGL; studying a run: steps, --pause-at live and in a
// replay, a replay at the pace of its run, the panel of keys that only the window shows, and an
// end that stays shown. Skipped where Xvfb, xdotool or xprop is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hosts/window/presentation_geometry.h"
#include "hosts/window/window_controls.h"
#include "support/gif_reader.h"
#include "support/test_support.h"
#include "support/x_server.h"

namespace {

using namespace std::chrono_literals;
using suite_test::Geometry;
using suite_test::IndexedImage;
using suite_test::XServer;
using Folder = suite_test::ScratchFolder;
using Program = suite_test::WindowProgram;

std::string Slurp(const std::string& path) {
    return suite_test::SlurpFile(path);
}

// A saved file's path as the title shows it.
std::string Shown(const std::string& path) {
    char real[PATH_MAX];
    const std::string folder = path.substr(0, path.rfind('/'));
    const char* home = std::getenv("HOME");
    return console::window::ShownPath(
        std::string(realpath(folder.c_str(), real) ? real : "?") + path.substr(path.rfind('/')),
        home ? home : "");
}

// The pixels that are not the background.
long Drawn(const IndexedImage& image) {
    long n = 0;
    for (const std::uint8_t p : image.pixels)
        n += p != 0;
    return n;
}

// Whether every pixel drawn in `earlier` is drawn in `later` too.
bool Holds(const IndexedImage& later, const IndexedImage& earlier) {
    if (later.pixels.size() != earlier.pixels.size())
        return false;
    for (std::size_t i = 0; i < earlier.pixels.size(); ++i)
        if (earlier.pixels[i] != 0 && later.pixels[i] == 0)
            return false;
    return true;
}

// How many of the window's pixels differ from the snapshot shown at `fit` within it (every
// other pixel of the window black), the snapshot's pixels taken through its palette.
long DifferencesFromTheWindow(const std::vector<std::uint32_t>& screen, const Geometry& window,
                              const console::detail::PictureRect& fit, const IndexedImage& image) {
    long differ = 0;
    for (int y = 0; y < window.h; ++y)
        for (int x = 0; x < window.w; ++x) {
            std::uint32_t want = 0;
            if (x >= fit.x && x < fit.x + fit.w && y >= fit.y && y < fit.y + fit.h) {
                const int sx = static_cast<int>(static_cast<long long>(x - fit.x) * image.width / fit.w);
                const int sy = static_cast<int>(static_cast<long long>(y - fit.y) * image.height / fit.h);
                const std::size_t v = image.at(sx, sy);
                want = std::uint32_t{image.palette[v * 3]} << 16 |
                       std::uint32_t{image.palette[v * 3 + 1]} << 8 | image.palette[v * 3 + 2];
            }
            const std::size_t at = static_cast<std::size_t>(window.y + y) * XServer::kWidth + (window.x + x);
            differ += screen.at(at) != want;
        }
    return differ;
}

// How many of the window's pixels outside `picture` are not black.
long DrawnOutside(const std::vector<std::uint32_t>& screen, const Geometry& window,
                  const console::detail::PictureRect& picture) {
    long drawn = 0;
    for (int y = 0; y < window.h; ++y)
        for (int x = 0; x < window.w; ++x)
            if (x < picture.x || x >= picture.x + picture.w || y < picture.y || y >= picture.y + picture.h)
                drawn +=
                    screen.at(static_cast<std::size_t>(window.y + y) * XServer::kWidth + (window.x + x)) != 0;
    return drawn;
}

// a and b mixed (256 - weight) to weight in each channel, rounded, as the presenter mixes them.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int weight) {
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        mixed |=
            ((x * static_cast<std::uint32_t>(256 - weight) + y * static_cast<std::uint32_t>(weight) + 128) >>
             8)
            << shift;
    }
    return mixed;
}

// How many of the window's pixels differ by more than `tolerance` in a channel from the
// snapshot shown sharp bilinear at `fit` (every other pixel of the window black): each output
// pixel from the taps of the two steps (presentation_geometry.h), mixed along the row first.
long DifferencesFromTheSharpWindow(const std::vector<std::uint32_t>& screen, const Geometry& window,
                                   const console::detail::PictureRect& fit, const IndexedImage& image,
                                   int tolerance) {
    using console::detail::SharpTap;
    const console::detail::Prescale k = console::detail::SharpPrescale(fit, image.width, image.height);
    std::vector<SharpTap> columns, rows;
    console::detail::SharpTaps(image.width, k.x, fit.w, columns);
    console::detail::SharpTaps(image.height, k.y, fit.h, rows);
    const auto rgb = [&](int x, int y) {
        const std::size_t v = image.at(x, y);
        return std::uint32_t{image.palette[v * 3]} << 16 | std::uint32_t{image.palette[v * 3 + 1]} << 8 |
               image.palette[v * 3 + 2];
    };
    long differ = 0;
    for (int y = 0; y < window.h; ++y)
        for (int x = 0; x < window.w; ++x) {
            std::uint32_t want = 0;
            if (x >= fit.x && x < fit.x + fit.w && y >= fit.y && y < fit.y + fit.h) {
                const SharpTap& c = columns[static_cast<std::size_t>(x - fit.x)];
                const SharpTap& r = rows[static_cast<std::size_t>(y - fit.y)];
                want = Mix(Mix(rgb(c.first, r.first), rgb(c.second, r.first), c.weight),
                           Mix(rgb(c.first, r.second), rgb(c.second, r.second), c.weight), r.weight);
            }
            const std::uint32_t got =
                screen.at(static_cast<std::size_t>(window.y + y) * XServer::kWidth + (window.x + x));
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((got >> shift) & 0xFF) -
                             static_cast<int>((want >> shift) & 0xFF)) > tolerance) {
                    ++differ;
                    break;
                }
        }
    return differ;
}

// maredune at 250,000 operations a second forms its fields slowly enough to be seen: two
// snapshots a second apart show the same cycle, the later one with every point of the earlier
// and more. A pause holds it (two snapshots a second apart are the same) until Alt+P again. The
// snapshot is the very picture the window shows.
TEST(WindowOnXvfb, MareduneAtAPaceAndPaused) {
    REQUIRE_XVFB(server);
    const Folder folder;
    Program maredune(server, folder, "maredune", {"--speed", "250k"});
    ASSERT_TRUE(maredune.has_window()) << maredune.missing();
    EXPECT_EQ(maredune.TitleOnce("maredune - 250k ops/s"), "maredune - 250k ops/s");
    maredune.Type("x");  // the notice's key
    std::this_thread::sleep_for(300ms);
    const std::string first = maredune.Snapshot();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(maredune.Title(), "maredune - 250k ops/s - saved " + Shown(folder.path + "/" + first));
    std::this_thread::sleep_for(1s);
    const std::string second = maredune.Snapshot();
    ASSERT_FALSE(second.empty());
    const IndexedImage a = maredune.Read(first), b = maredune.Read(second);
    EXPECT_TRUE(Holds(b, a)) << "a new cycle began between the snapshots";
    EXPECT_GT(Drawn(b), Drawn(a) + 1000);

    maredune.Keys("alt+p");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(maredune.Title().rfind("maredune - 250k ops/s - paused", 0), 0u) << maredune.Title();
    const std::string third = maredune.Snapshot();
    // The window at this moment: 640x480, mode 12 at 1.
    std::this_thread::sleep_for(300ms);
    const std::vector<std::uint32_t> screen = server.Screen();
    const Geometry where = maredune.Where();
    std::this_thread::sleep_for(1s);
    const std::string fourth = maredune.Snapshot();
    ASSERT_FALSE(third.empty());
    ASSERT_FALSE(fourth.empty());
    const IndexedImage c = maredune.Read(third), d = maredune.Read(fourth);
    EXPECT_EQ(c.pixels, d.pixels) << "the program ran on while paused";
    EXPECT_TRUE(Holds(c, b));
    ASSERT_EQ(screen.size(), std::size_t{XServer::kWidth} * XServer::kHeight);
    ASSERT_EQ(where.w, 640);
    ASSERT_EQ(where.h, 480);
    EXPECT_EQ(DifferencesFromTheWindow(screen, where, console::detail::FitPicture(640, 480, 640), c), 0);

    maredune.Keys("alt+p");
    std::this_thread::sleep_for(500ms);
    const std::string fifth = maredune.Snapshot();
    ASSERT_FALSE(fifth.empty());
    const IndexedImage e = maredune.Read(fifth);
    EXPECT_TRUE(Holds(e, d));
    EXPECT_GT(Drawn(e), Drawn(d) + 1000) << "the program did not go on after the pause";
    maredune.Type("x");
    const auto run = maredune.End();
    EXPECT_EQ(run.status, 0) << run.err;
}

// With square pixels vortelis's 320x200 is shown at 3 in a window of 960x600 on this screen:
// every row and column of the snapshot covers exactly three of the window's.
TEST(WindowOnXvfb, SquarePixelsGiveEveryRowTheSameHeight) {
    REQUIRE_XVFB(server);
    const Folder folder;
    Program vortelis(server, folder, "vortelis", {"--aspect", "square"});
    ASSERT_TRUE(vortelis.has_window()) << vortelis.missing();
    vortelis.Type("x");
    std::this_thread::sleep_for(300ms);
    vortelis.Type("0");
    vortelis.Keys("Return");
    std::this_thread::sleep_for(700ms);
    vortelis.Keys("Pause");
    std::this_thread::sleep_for(300ms);
    const std::string name = vortelis.Snapshot();
    ASSERT_FALSE(name.empty());
    std::this_thread::sleep_for(300ms);
    const std::vector<std::uint32_t> screen = server.Screen();
    const Geometry where = vortelis.Where();
    const IndexedImage image = vortelis.Read(name);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    ASSERT_EQ(where.w, 960);
    ASSERT_EQ(where.h, 600);
    EXPECT_GT(Drawn(image), 1000) << "frames were drawn";
    EXPECT_EQ(DifferencesFromTheWindow(screen, where, {0, 0, 960, 600}, image), 0);
    vortelis.Keys("Pause");
    vortelis.Type("x");
    const auto run = vortelis.End();
    EXPECT_EQ(run.status, 0) << run.err;
}

// --scale fit fills a 1000x700 window with vortelis's 320x200 at 4:3, 933x700, sharp bilinear:
// scaled 3 by 4 nearest-neighbour, then linearly to the picture, in the window's own pixels and
// through a renderer (SDL's software one, which has the render targets of a GPU's; its linear
// step rounds its own way). Alt+S saves the screen unscaled; Alt+F goes back to the whole
// scale, 640x480.
TEST(WindowOnXvfb, TheFitModeFillsTheWindowAtFourByThree) {
    REQUIRE_XVFB(server);
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        int tolerance;
    };
    const Case cases[] = {
        {"the window's pixels", {}, 0},
        {"a renderer", {"SDL_RENDER_DRIVER=software"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Folder folder;
        Program vortelis(server, folder, "vortelis", {"--scale", "fit"}, c.environment);
        ASSERT_TRUE(vortelis.has_window()) << vortelis.missing();
        server.Xdo("windowmove " + vortelis.window() + " 10 20");
        server.Xdo("windowsize " + vortelis.window() + " 1000 700");
        vortelis.Type("x");
        std::this_thread::sleep_for(300ms);
        vortelis.Type("0");
        vortelis.Keys("Return");
        std::this_thread::sleep_for(700ms);
        vortelis.Keys("Pause");
        std::this_thread::sleep_for(300ms);
        const std::string name = vortelis.Snapshot();
        ASSERT_FALSE(name.empty());
        std::this_thread::sleep_for(300ms);
        const std::vector<std::uint32_t> fitted = server.Screen();
        const Geometry where = vortelis.Where();
        vortelis.Keys("alt+f");
        std::this_thread::sleep_for(300ms);
        const std::vector<std::uint32_t> whole = server.Screen();
        const IndexedImage image = vortelis.Read(name);
        ASSERT_EQ(image.width, 320);
        ASSERT_EQ(image.height, 200);
        ASSERT_EQ(where.w, 1000);
        ASSERT_EQ(where.h, 700);
        EXPECT_GT(Drawn(image), 1000) << "frames were drawn";
        ASSERT_EQ(console::detail::FillPicture(1000, 700, 320, 200, console::Aspect::FourThree),
                  (console::detail::PictureRect{33, 0, 933, 700}));
        EXPECT_EQ(DifferencesFromTheSharpWindow(fitted, where, {33, 0, 933, 700}, image, c.tolerance), 0);
        // The renderer's own nearest neighbour takes other rows at 2.4 (it always has): there,
        // the picture is where it goes, and only there.
        const console::detail::PictureRect at_two{180, 110, 640, 480};
        if (c.environment.empty())
            EXPECT_EQ(DifferencesFromTheWindow(whole, where, at_two, image), 0);
        else
            EXPECT_EQ(DrawnOutside(whole, where, at_two), 0);
        vortelis.Keys("Pause");
        vortelis.Type("x");
        const auto run = vortelis.End();
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

// How xprop says the minimum size of the window at 4:3.
constexpr const char* kMinimumHint = "program specified minimum size: 640 by 480";

// On a 1024x768 screen quensari --scale 3 (a 1920x1440 window) opens at 640x480 and says so;
// the window cannot be made smaller than that, and its size hints say so.
TEST(WindowOnXvfb, TheWindowFitsTheScreenAndKeepsItsMinimumSize) {
    REQUIRE_XVFB(server);
    const Folder folder;
    Program quensari(server, folder, "quensari", {"--scale", "3"});
    ASSERT_TRUE(quensari.has_window()) << quensari.missing();
    Geometry where = quensari.Where();
    EXPECT_EQ(where.w, 640);
    EXPECT_EQ(where.h, 480);
    EXPECT_GE(where.x, 0);
    EXPECT_GE(where.y, 0);
    // The minimum is in the size hints, for a window manager to keep to.
    EXPECT_NE(server.SizeHints(quensari.window()).find(kMinimumHint), std::string::npos)
        << server.SizeHints(quensari.window());
    server.Xdo("windowsize " + quensari.window() + " 400 300");
    std::this_thread::sleep_for(500ms);
    where = quensari.Where();
    EXPECT_EQ(where.w, 640);
    EXPECT_EQ(where.h, 480);
    const auto run = quensari.End(SIGTERM);
    EXPECT_EQ(run.status, 143);
    EXPECT_EQ(run.err,
              "quensari: --scale 3 does not fit the screen's usable area of 1024x768: the window is at 1\n");
}

// On a bare X server (no window manager carries out a request for full screen) pelloran
// --fullscreen fills the screen itself, with its picture whole; resized by another client to
// 300x200 it keeps its minimum size, which its size hints always carry, and shows the picture
// whole at it; Alt+Enter gives the window back.
TEST(WindowOnXvfb, AFullScreenOfItsOwnKeepsItsMinimumSize) {
    REQUIRE_XVFB(server);
    const Folder folder;
    Program pelloran(server, folder, "pelloran", {"--fullscreen"});
    ASSERT_TRUE(pelloran.has_window()) << pelloran.missing();
    std::this_thread::sleep_for(2s);  // the picture is complete
    const auto shown_whole = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::string name = pelloran.Snapshot();
        ASSERT_FALSE(name.empty());
        std::this_thread::sleep_for(300ms);
        const std::vector<std::uint32_t> screen = server.Screen();
        const Geometry where = pelloran.Where();
        const IndexedImage image = pelloran.Read(name);
        EXPECT_GT(Drawn(image), 1000);
        EXPECT_EQ(
            DifferencesFromTheWindow(screen, where,
                                     console::detail::FitPicture(where.w, where.h, image.width, image.height,
                                                                 console::Aspect::FourThree),
                                     image),
            0);
    };
    Geometry where = pelloran.Where();
    EXPECT_EQ(where.x, 0);
    EXPECT_EQ(where.y, 0);
    EXPECT_EQ(where.w, XServer::kWidth);
    EXPECT_EQ(where.h, XServer::kHeight);
    EXPECT_NE(server.SizeHints(pelloran.window()).find(kMinimumHint), std::string::npos)
        << server.SizeHints(pelloran.window());
    shown_whole("in full screen");

    server.Xdo("windowsize " + pelloran.window() + " 300 200");
    std::this_thread::sleep_for(500ms);
    where = pelloran.Where();
    EXPECT_EQ(where.w, 640);
    EXPECT_EQ(where.h, 480);
    shown_whole("resized by another client");

    // The pointer, which a window shows, away from it.
    server.Xdo("mousemove 1020 760");
    pelloran.Keys("alt+Return");
    std::this_thread::sleep_for(500ms);
    where = pelloran.Where();
    EXPECT_EQ(where.w, 640);
    EXPECT_EQ(where.h, 480);
    EXPECT_NE(server.SizeHints(pelloran.window()).find(kMinimumHint), std::string::npos);
    shown_whole("back in a window");
    const auto run = pelloran.End(SIGTERM);
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_EQ(run.err, "");
}

// At quensari's prompt every host key is taken by the window: the number typed after them
// gives the picture the headless host draws for it. The recording between two Alt+R is a
// valid GIF.
TEST(WindowOnXvfb, NoHostKeyReachesThePrompt) {
    REQUIRE_XVFB(server);
    const std::string expected_png = suite_test::TempPath("quensari-7.png");
    const auto headless = suite_test::RunBinary(
        "quensari/quensari", {"--headless", "--keys", "7{Enter}{polls:1}x", "--snapshot", expected_png});
    ASSERT_EQ(headless.status, 0) << headless.err;
    IndexedImage expected;
    ASSERT_TRUE(suite_test::ReadIndexedPng(expected_png, expected));
    std::remove(expected_png.c_str());

    const Folder folder;
    Program quensari(server, folder, "quensari", {});
    ASSERT_TRUE(quensari.has_window()) << quensari.missing();
    std::this_thread::sleep_for(300ms);
    quensari.Keys("alt+r alt+minus alt+equal alt+plus alt+0 alt+p alt+p Pause Pause alt+f alt+f alt+s");
    std::this_thread::sleep_for(300ms);
    quensari.Keys("alt+r");
    quensari.Type("7");
    quensari.Keys("Return");
    std::this_thread::sleep_for(1s);
    const std::string picture = quensari.Snapshot();
    ASSERT_FALSE(picture.empty());
    const IndexedImage shown = quensari.Read(picture);
    EXPECT_EQ(shown.width, expected.width);
    EXPECT_EQ(shown.pixels, expected.pixels) << "a host key reached the prompt";
    quensari.Type("x");
    const auto run = quensari.End();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::vector<std::string> gifs;
    for (const std::string& name : folder.Files())
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0)
            gifs.push_back(name);
    ASSERT_EQ(gifs.size(), 1u);
    const suite_test::Animation animation = suite_test::Decode(folder.path + "/" + gifs[0]);
    EXPECT_TRUE(animation.ok) << animation.error;
    EXPECT_GE(animation.frames.size(), 1u);
}

// Every program in a window, on the real clock, with keys typed at irregular moments, writes a
// journal and its own snapshot; the journal replayed headless gives the very same snapshot.
// Xvfb renders nothing directly (no DRI3, DRI2 or NV-GLX), so the window starts straight on its
// own pixels: no OpenGL library is loaded to find the software rasteriser and be thrown away.
// LD_DEBUG=files names every object the loader maps; the run replays one that ends at its first
// key, after the window has shown its first frame.
TEST(WindowOnXvfb, WithoutDirectRenderingTheWindowStartsWithoutOpenGl) {
    REQUIRE_XVFB(server);
    const Folder folder;
    const std::string journal = folder.path + "/first-key.journal";
    const auto recorded =
        suite_test::RunBinary("pelloran/pelloran", {"--headless", "--keys", "x", "--journal", journal});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    // The replay's last screen stays until a key.
    Program window(server, folder, "pelloran", {"--replay", journal}, {"LD_DEBUG=files"});
    ASSERT_TRUE(window.has_window()) << window.missing();
    EXPECT_EQ(window.TitleOnce("pelloran - replay ended", 200).rfind("pelloran - replay ended", 0), 0u);
    window.Type("x");
    EXPECT_TRUE(window.Gone(5));
    const auto run = window.End();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("/window.so"), std::string::npos) << "no window module was loaded";
    for (const char* library : {"libGL", "libEGL", "swrast_dri", "libLLVM"})
        EXPECT_EQ(run.err.find(std::string("file=") + library), std::string::npos)
            << library << " was loaded";
}

TEST(WindowOnXvfb, TypedRunsReplayHeadlessToTheWindowsSnapshot) {
    REQUIRE_XVFB(server);
    // "" waits a moment; "key:K" presses K; anything else is typed.
    struct Case {
        std::string name;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"vortelis", {"", "x", "", ".05", "key:Return", "", "", "x"}},
        {"maredune", {"", "x", "", "x"}},
        {"talviren", {"", "1", "key:Return", "", "-1", "", "key:Return", "", "q"}},
        {"quensari", {"", "3", "", "key:Return", "", "", "key:space"}},
        {"pelloran", {"", "", "key:Escape"}},
    };
    std::mt19937 random(std::random_device{}());
    for (const Case& c : cases) {
        const Folder folder;
        const std::string journal = folder.path + "/run.journal", window_png = folder.path + "/window.png";
        std::string typed;
        {
            Program program(server, folder, c.name, {"--journal", journal, "--snapshot", window_png});
            ASSERT_TRUE(program.has_window()) << c.name << ": " << program.missing();
            for (const std::string& step : c.steps) {
                typed += ' ';
                if (step.empty()) {
                    const int ms = 100 + static_cast<int>(random() % 400);
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    typed += std::to_string(ms);
                    typed += "ms";
                } else if (step.rfind("key:", 0) == 0) {
                    const std::string key = step.substr(4);
                    program.Keys(key);
                    typed += key;
                } else {
                    program.Type(step, 20 + static_cast<int>(random() % 60));
                    typed += step;
                }
            }
            SCOPED_TRACE(c.name + ":" + typed);
            // The last step ended the program; a run that goes on is a failure.
            const bool gone = program.Gone(15);
            const auto run = program.End(gone ? 0 : SIGTERM);
            ASSERT_EQ(run.status, 0) << run.err;
        }
        SCOPED_TRACE(c.name + ":" + typed);
        const std::string text = Slurp(journal);
        EXPECT_NE(text.find("\nkey "), std::string::npos) << text;
        EXPECT_NE(text.find("\nend "), std::string::npos) << text;
        const std::string replay_png = folder.path + "/replay.png";
        const auto replay = suite_test::RunBinary(
            c.name + "/" + c.name, {"--headless", "--replay", journal, "--snapshot", replay_png});
        EXPECT_EQ(replay.status, 0) << replay.err;
        const std::string window_bytes = Slurp(window_png);
        EXPECT_FALSE(window_bytes.empty());
        EXPECT_TRUE(window_bytes == Slurp(replay_png)) << "the replay's snapshot differs from the window's";
    }
}

// A snapshot's pixels through its palette, as 0xRRGGBB.
std::vector<std::uint32_t> Colours(const IndexedImage& image) {
    std::vector<std::uint32_t> rgb;
    for (const std::uint8_t v : image.pixels)
        rgb.push_back(std::uint32_t{image.palette[v * 3u]} << 16 |
                      std::uint32_t{image.palette[v * 3u + 1]} << 8 | image.palette[v * 3u + 2]);
    return rgb;
}

// The screen of a journal's run at a key poll, as the headless host renders it.
IndexedImage HeadlessAt(const std::string& program, const std::string& journal, long position,
                        const Folder& folder) {
    const std::string png = folder.path + "/headless-" + std::to_string(position) + ".png";
    const auto run = suite_test::RunBinary(
        program + "/" + program,
        {"--headless", "--replay", journal, "--pause-at", std::to_string(position), "--snapshot", png});
    EXPECT_EQ(run.status, 0) << run.err;
    IndexedImage image;
    EXPECT_TRUE(suite_test::ReadIndexedPng(png, image)) << png;
    return image;
}

// Alt+P, then Alt+N: vortelis goes on by exactly one frame at each step, and Shift+Alt+N to the
// next whole hundred; the screen after each step is the headless host's at as many polls (the
// window's journal replayed to that poll).
TEST(WindowOnXvfb, AStepGoesOnByOneFrame) {
    REQUIRE_XVFB(server);
    const Folder folder;
    const std::string journal = folder.path + "/run.journal";
    std::vector<std::pair<long, IndexedImage>> steps;
    {
        Program vortelis(server, folder, "vortelis", {"--clock", "45000.5", "--journal", journal});
        ASSERT_TRUE(vortelis.has_window()) << vortelis.missing();
        vortelis.Type("x");
        std::this_thread::sleep_for(300ms);
        vortelis.Type("0");
        vortelis.Keys("Return");
        std::this_thread::sleep_for(500ms);
        vortelis.Keys("alt+p");
        long at = vortelis.PausedAt();
        ASSERT_GT(at, 0) << vortelis.Title();
        for (const char* key : {"alt+n", "alt+n", "shift+alt+n", "alt+n"}) {
            vortelis.Keys(key);
            const long next = vortelis.PausedAt(at);
            EXPECT_EQ(next, std::string(key) == "alt+n" ? at + 1 : (at / 100 + 1) * 100) << key;
            at = next;
            const std::string name = vortelis.Snapshot();
            ASSERT_FALSE(name.empty());
            steps.emplace_back(at, vortelis.Read(name));
        }
        const auto run = vortelis.End(SIGTERM);
        EXPECT_EQ(run.status, 143) << run.err;
    }
    for (const auto& [at, shown] : steps) {
        SCOPED_TRACE("frame " + std::to_string(at));
        EXPECT_EQ(shown.pixels, HeadlessAt("vortelis", journal, at, folder).pixels);
    }
    EXPECT_NE(steps[0].second.pixels, steps[1].second.pixels) << "a step drew nothing";
}

// --pause-at in a window run and in its replay in a window pause at the same screen, the
// headless replay's at that poll.
TEST(WindowOnXvfb, PauseAtStopsALiveRunAndItsReplayAtTheSameScreen) {
    REQUIRE_XVFB(server);
    const Folder folder;
    const std::string journal = folder.path + "/run.journal";
    IndexedImage live, replayed;
    {
        Program talviren(server, folder, "talviren", {"--pause-at", "400", "--journal", journal});
        ASSERT_TRUE(talviren.has_window()) << talviren.missing();
        talviren.Type("1");
        talviren.Keys("Return");
        talviren.Type("-1");
        talviren.Keys("Return");
        EXPECT_EQ(talviren.TitleOnce("talviren - paused", 100), "talviren - paused at pass 400");
        const std::string name = talviren.Snapshot();
        ASSERT_FALSE(name.empty());
        live = talviren.Read(name);
        EXPECT_EQ(talviren.End(SIGTERM).status, 143);
    }
    {
        Program talviren(server, folder, "talviren", {"--replay", journal, "--pause-at", "400"});
        ASSERT_TRUE(talviren.has_window()) << talviren.missing();
        EXPECT_EQ(talviren.TitleOnce("talviren - replay - paused", 100),
                  "talviren - replay - paused at pass 400");
        const std::string name = talviren.Snapshot();
        ASSERT_FALSE(name.empty());
        replayed = talviren.Read(name);
        EXPECT_EQ(talviren.End(SIGTERM).status, 143);
    }
    const IndexedImage headless = HeadlessAt("talviren", journal, 400, folder);
    EXPECT_EQ(live.pixels, headless.pixels);
    EXPECT_EQ(replayed.pixels, headless.pixels);
}

// The milliseconds of the last time line of a journal: the recorded run's time.
long RecordedMs(const std::string& journal) {
    const std::string text = Slurp(journal);
    const std::size_t at = text.rfind("\ntime ");
    if (at == std::string::npos)
        return -1;
    const std::size_t ms = text.find(' ', at + 6) + 1;
    return std::stol(text.substr(ms, text.find('\n', ms) - ms));
}

// A window run that waits 10 s for a key at talviren's prompt replays in a window at its own
// pace: no faster than the recorded run, and no slower than the whole of it plus 10 %. Its
// last screen stays, the title says the replay ended, and a key ends it.
TEST(WindowOnXvfb, AReplayGoesAtThePaceOfItsRun) {
    REQUIRE_XVFB(server);
    const Folder folder;
    const std::string journal = folder.path + "/run.journal";
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    const auto begun = clock();
    {
        Program talviren(server, folder, "talviren", {"--journal", journal});
        ASSERT_TRUE(talviren.has_window()) << talviren.missing();
        std::this_thread::sleep_for(10s);
        talviren.Type("1");
        talviren.Keys("Return");
        talviren.Type("1");
        talviren.Keys("Return");
        std::this_thread::sleep_for(500ms);
        talviren.Type("x");
        EXPECT_TRUE(talviren.Gone(5));
        EXPECT_EQ(talviren.End().status, 0);
    }
    const double original_s = std::chrono::duration<double>(clock() - begun).count();
    const long recorded_ms = RecordedMs(journal);
    ASSERT_GT(recorded_ms, 10'000) << Slurp(journal);
    const auto replay_begun = clock();
    Program talviren(server, folder, "talviren", {"--replay", journal});
    ASSERT_TRUE(talviren.has_window()) << talviren.missing();
    EXPECT_EQ(talviren.TitleOnce("talviren - replay ended", 400),
              "talviren - replay ended - a key closes the window");
    const double replay_s = std::chrono::duration<double>(clock() - replay_begun).count();
    EXPECT_GE(replay_s, recorded_ms / 1000.0) << "faster than the recorded run";
    EXPECT_LE(replay_s, original_s * 1.1) << "the original run took " << original_s << " s";
    talviren.Type("x");
    EXPECT_TRUE(talviren.Gone(5));
    EXPECT_EQ(talviren.End().status, 0);
}

// F1's panel is in what the window shows and in none of the files: Alt+S with the panel shown
// is the very file without it, the recordings of --record and Alt+R have the screen alone, and
// so has --snapshot at the end.
TEST(WindowOnXvfb, ThePanelOfKeysIsShownButNeverSaved) {
    REQUIRE_XVFB(server);
    const Folder folder;
    const std::string end_png = folder.path + "/end.png", record = folder.path + "/run.gif";
    std::string plain_name, panel_name;
    IndexedImage plain;
    std::vector<std::uint32_t> screen;
    Geometry where;
    {
        Program talviren(
            server, folder, "talviren",
            {"--clock", "45000.5", "--pause-at", "300", "--snapshot", end_png, "--record", record});
        ASSERT_TRUE(talviren.has_window()) << talviren.missing();
        talviren.Type("1");
        talviren.Keys("Return");
        talviren.Type("1");
        talviren.Keys("Return");
        ASSERT_EQ(talviren.TitleOnce("talviren - paused", 100), "talviren - paused at pass 300");
        plain_name = talviren.Snapshot();
        ASSERT_FALSE(plain_name.empty());
        plain = talviren.Read(plain_name);
        talviren.Keys("F1");
        std::this_thread::sleep_for(500ms);
        screen = server.Screen();
        where = talviren.Where();
        panel_name = talviren.Snapshot();
        talviren.Keys("alt+r");
        std::this_thread::sleep_for(500ms);
        talviren.Keys("alt+r");
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(talviren.End(SIGTERM).status, 143);
    }
    ASSERT_FALSE(panel_name.empty());
    EXPECT_TRUE(Slurp(folder.path + "/" + panel_name) == Slurp(folder.path + "/" + plain_name));
    EXPECT_TRUE(Slurp(end_png) == Slurp(folder.path + "/" + plain_name));
    // The window shows the panel over the picture's top left, and the picture elsewhere.
    ASSERT_EQ(where.w, 640);
    ASSERT_EQ(screen.size(), std::size_t{XServer::kWidth} * XServer::kHeight);
    const long differ =
        DifferencesFromTheWindow(screen, where, console::detail::FitPicture(640, 480, 640), plain);
    EXPECT_GT(differ, 5000) << "no panel in the window";
    const std::vector<std::uint32_t> picture = Colours(plain);
    long outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (x >= 330 || y >= 240) {
                const std::size_t at =
                    static_cast<std::size_t>(where.y + y) * XServer::kWidth + (where.x + x);
                outside += screen[at] != picture[static_cast<std::size_t>(y * 640 + x)];
            }
    EXPECT_EQ(outside, 0) << "the panel is not where it belongs";
    std::vector<std::string> gifs;
    for (const std::string& name : folder.Files())
        if (name.rfind("talviren-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".gif") == 0)
            gifs.push_back(name);
    ASSERT_EQ(gifs.size(), 1u);
    for (const std::string& path : {folder.path + "/" + gifs[0], record}) {
        SCOPED_TRACE(path);
        const suite_test::Animation animation = suite_test::Decode(path);
        ASSERT_TRUE(animation.ok) << animation.error;
        ASSERT_FALSE(animation.frames.empty());
        // Alt+R's frames all came while the panel showed; --record's last ones did.
        const suite_test::Frame& last = animation.frames.back();
        for (std::size_t i = 0; i < picture.size(); ++i) {
            const suite_test::Rgb c = last.screen[i];
            ASSERT_EQ(std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2], picture[i])
                << "pixel " << i;
        }
    }
}

// A run that ends in a failure keeps its last screen, and its title says that it ended and why
// until a key ends the process with the failure's status.
TEST(WindowOnXvfb, AFailureSaysThatTheRunEndedAndWhy) {
    REQUIRE_XVFB(server);
    const Folder folder;
    Program talviren(server, folder, "talviren", {});
    ASSERT_TRUE(talviren.has_window()) << talviren.missing();
    talviren.Type("1e38");
    talviren.Keys("Return");
    talviren.Type("1e38");
    talviren.Keys("Return");
    EXPECT_EQ(talviren.TitleOnce("talviren - ended", 100),
              "talviren - ended: Overflow - a key closes the window");
    talviren.Type("x");
    EXPECT_TRUE(talviren.Gone(5));
    const auto run = talviren.End();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "talviren: Overflow\n");
}

}  // namespace
