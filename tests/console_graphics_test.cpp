// Modes, viewport, world window, mapping, clipping and the drawing failures.
#include <console/graphics.h>
#include <console/text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace console;
using suite_test::FailureOf;
using suite_test::Pixel;

class Graphics : public ::testing::Test {
protected:
    void SetUp() override { detail::ResetConsole(); }

    // The vortelis screen: mode 13, viewport (1,1)-(318,194) with a yellow border, world
    // window (-160,-98)-(160,98).
    static void VortelisScreen() {
        SetScreenMode(13);
        SetViewport(1, 1, 318, 194, 0, 14);
        SetWorldWindow(-160, -98, 160, 98);
    }

    // The one pixel a plot changed, found by scanning the screen; (-1, -1) if none.
    static std::pair<int, int> PixelOf(float x, float y) {
        std::vector<std::uint8_t> before = suite_test::ScreenPixels();
        SetColor(7);
        PlotPoint(x, y);
        std::pair<int, int> where{-1, -1};
        int changed = 0;
        for (int py = 0; py < console::detail::ScreenHeight(); ++py)
            for (int px = 0; px < console::detail::ScreenWidth(); ++px)
                if (Pixel(px, py) !=
                    before[static_cast<std::size_t>(py * console::detail::ScreenWidth() + px)]) {
                    where = {px, py};
                    ++changed;
                }
        suite_test::SetScreenPixels(before);
        EXPECT_LE(changed, 1);
        return where;
    }

    static long PaintedPixels() {
        long n = 0;
        const std::uint8_t* pixels = console::detail::Pixels();
        for (std::size_t i = 0; i < console::detail::PixelCount(); ++i)
            n += pixels[i] != 0;
        return n;
    }
};

TEST_F(Graphics, ScaleFactorsAreSingles) {
    VortelisScreen();
    EXPECT_EQ(console::detail::g_fast_path.sx, static_cast<float>(317.0 / 320.0));
    EXPECT_EQ(console::detail::g_fast_path.sy, static_cast<float>(193.0 / 196.0));
    EXPECT_FLOAT_EQ(console::detail::g_fast_path.sx, 0.99062502f);
    EXPECT_FLOAT_EQ(console::detail::g_fast_path.sy, 0.98469388f);
    // Recomputed for a new viewport under the same window.
    SetViewport(0, 0, 319, 199, -1, -1);
    EXPECT_EQ(console::detail::g_fast_path.sx, static_cast<float>(319.0 / 320.0));
    EXPECT_EQ(console::detail::g_fast_path.sy, static_cast<float>(199.0 / 196.0));
}

// Points where the scale's rounding to single precision decides the pixel: an optimiser that
// kept the double quotient instead (g++ 12 has been seen to, for two such quotients formed side
// by side) would put them one pixel further on.
TEST_F(Graphics, TheSingleScaleDecidesThePixel) {
    VortelisScreen();
    const double single_sx = static_cast<float>(317.0 / 320.0), double_sx = 317.0 / 320.0;
    const double single_sy = static_cast<float>(193.0 / 196.0), double_sy = 193.0 / 196.0;
    const int column_of_0 = 1 + static_cast<int>(std::nearbyint(160 * single_sx));
    const int row_of_0 = 1 + static_cast<int>(std::nearbyint(98 * single_sy));
    int found_x = 0, found_y = 0;
    for (float t = -160; t <= 160 && (found_x < 3 || found_y < 3); t = std::nextafter(t, 200.0f)) {
        const double column = std::nearbyint((static_cast<double>(t) + 160) * single_sx);
        if (found_x < 3 && column != std::nearbyint((static_cast<double>(t) + 160) * double_sx)) {
            ++found_x;
            EXPECT_EQ(PixelOf(t, 0), std::make_pair(1 + static_cast<int>(column), row_of_0)) << t;
        }
        if (t < -98 || t > 98 || found_y >= 3)
            continue;
        const double row = std::nearbyint((98 - static_cast<double>(t)) * single_sy);
        if (row != std::nearbyint((98 - static_cast<double>(t)) * double_sy)) {
            ++found_y;
            EXPECT_EQ(PixelOf(0, t), std::make_pair(column_of_0, 1 + static_cast<int>(row))) << t;
        }
    }
    EXPECT_EQ(found_x, 3);
    EXPECT_EQ(found_y, 3);
}

TEST_F(Graphics, WorldToPixelMapping) {
    VortelisScreen();
    struct Case {
        float x, y;
        int px, py;
    };
    const Case cases[] = {
        {-160, 98, 1, 1},       {160, -98, 318, 194}, {0, 0, 160, 98},   {1, 0, 160, 98},
        {-1, 0, 159, 98},       {0, -1, 160, 98},     {0, 1, 160, 97},   {-107, 0, 54, 98},
        {-106, 0, 54, 98},      {106, 0, 265, 98},    {107, 0, 265, 98}, {0, -66, 160, 162},
        {0, -65, 160, 162},     {0, 65, 160, 33},     {0, 66, 160, 33},  {-0.0f, -0.0f, 160, 98},
        {0.4f, -0.2f, 160, 98}, {2, 2, 161, 96},
    };
    for (const Case& c : cases) {
        const auto [px, py] = PixelOf(c.x, c.y);
        EXPECT_EQ(px, c.px) << c.x << ", " << c.y;
        EXPECT_EQ(py, c.py) << c.x << ", " << c.y;
    }
    // Every other pair of neighbouring whole columns and rows has pixels of its own.
    std::vector<int> shared_columns, shared_rows;
    for (int x = -160; x < 160; ++x)
        if (PixelOf(float(x), 0).first == PixelOf(float(x + 1), 0).first)
            shared_columns.push_back(x);
    for (int y = -98; y < 98; ++y)
        if (PixelOf(0, float(y)).second == PixelOf(0, float(y + 1)).second)
            shared_rows.push_back(y);
    EXPECT_EQ(shared_columns, (std::vector<int>{-107, 0, 106}));
    EXPECT_EQ(shared_rows, (std::vector<int>{-66, -1, 65}));
}

TEST_F(Graphics, WithoutAWindowCoordinatesArePixelOffsets) {
    SetScreenMode(13);
    SetViewport(10, 20, 100, 120, 0, -1);
    struct Case {
        float x, y;
        int px, py;
    };
    // Offsets from the viewport origin, rounded half to even.
    const Case cases[] = {{0, 0, 10, 20}, {2.5f, 3.5f, 12, 24}, {-0.5f, 0.5f, 10, 20}, {90, 100, 100, 120}};
    for (const Case& c : cases) {
        const auto [px, py] = PixelOf(c.x, c.y);
        EXPECT_EQ(px, c.px) << c.x << ", " << c.y;
        EXPECT_EQ(py, c.py) << c.x << ", " << c.y;
    }
}

// The browser build reads a pixel offset from the bits of the shifted value instead of
// converting it; it must round as the conversion does, and give far values, NaN and negative
// ones indices beyond every viewport and colour: 2^51 or more.
TEST(PixelOffsets, ReadFromTheBitsAsConverted) {
    using console::detail::PortableRoundedIndex;
    // clang-format off
    const double near[] = {0, -0.0, 0.5, 1.5, 2.5, 0.49999999999999994, 317.5, 639.4999, 639.5, 640.5,
                           12345.4999, 1073741823.5, 1073741824.0, 1e15 + 0.5, 2251799813685247.5};
    for (const double v : near)
        EXPECT_EQ(PortableRoundedIndex(v), static_cast<std::uint64_t>(std::nearbyint(v))) << v;
    constexpr std::uint64_t kFar = std::uint64_t{1} << 51;
    const double far[] = {-0.5000000000000001, -1.5, -2.5, -318.5, -98765.5001, -1073741823.4, -1e15,
                          -2251799813685248.0, -6755399441055744.0, -1e17, -1e300, 2251799813685248.0,
                          4503599627370496.5, 1e17, 1e300, HUGE_VAL, -HUGE_VAL, NAN, -NAN};
    // clang-format on
    for (const double v : far)
        EXPECT_GE(PortableRoundedIndex(v), kFar) << v;
    // -0.5 rounds half to even to 0, inside.
    EXPECT_EQ(PortableRoundedIndex(-0.5), 0u);
}

TEST_F(Graphics, ClippingAndReadsOutsideTheViewport) {
    VortelisScreen();
    // The border is drawn around the viewport and reads as -1 like anything outside it.
    EXPECT_EQ(Pixel(0, 0), 14);
    EXPECT_EQ(Pixel(319, 100), 14);
    EXPECT_EQ(Pixel(100, 195), 14);
    EXPECT_EQ(Pixel(100, 196), 0);
    struct Case {
        float x, y;
        int colour;
    };
    const Case cases[] = {
        {161, 0, -1},  // column 319: the border
        {0, 99, -1},   // row 0: the border
        {-161, 0, -1},
        {0, -99, -1},
        {1e9f, 0, -1},
        {0, -1e30f, -1},
        {NAN, 0, -1},
        {0, INFINITY, -1},
        // Whole pixel offsets far beyond the screen, within and beyond the range of a long.
        {1e17f, 0, -1},
        {-1e17f, 0, -1},
        {0, 1e19f, -1},
        {-1e19f, 0, -1},
        {160, 98, 0},
        {-160, -98, 0},  // the viewport's own corners, never drawn
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPoint(c.x, c.y), c.colour) << c.x << ", " << c.y;

    const long before = PaintedPixels();
    SetColor(5);
    for (const Case& c : cases)
        if (c.colour == -1)
            PlotPoint(c.x, c.y);
    EXPECT_EQ(PaintedPixels(), before) << "a plot outside the viewport drew something";

    SetColor(9);
    PlotPoint(0, 0);
    EXPECT_EQ(ReadPoint(0, 0), 9);
    EXPECT_EQ(ReadPoint(1, 0), 9);   // the shared column
    EXPECT_EQ(ReadPoint(0, -1), 9);  // the shared row
    EXPECT_EQ(ReadPoint(-1, 0), 0);
}

TEST_F(Graphics, ClearScreen) {
    // Without a viewport: every pixel and the cursor.
    SetScreenMode(12);
    SetColor(4);
    LocateCursor(5, 5);
    PrintText("AB", LineEnd::Stay);
    FillBox(0, 0, 639, 479, 3);
    ClearScreen();
    EXPECT_EQ(PaintedPixels(), 0);
    EXPECT_EQ(console::detail::State().cursor_row, 1);
    EXPECT_EQ(console::detail::State().cursor_col, 1);

    // With a viewport: only the viewport; the border, text outside it and the cursor stay.
    SetScreenMode(13);
    SetColor(15);
    LocateCursor(25, 1);
    PrintText("Hi", LineEnd::Stay);  // row 25: pixel rows 192..199, partly below the viewport
    std::vector<std::uint8_t> text_pixels(suite_test::ScreenPixels());
    SetViewport(1, 1, 318, 150, 6, 14);
    ClearScreen();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 1 && x <= 318 && y >= 1 && y <= 150;
            const bool border = !inside && x >= 0 && x <= 319 && y >= 0 && y <= 151;
            const int want = inside ? 0 : border ? 14 : text_pixels[static_cast<std::size_t>(y * 320 + x)];
            ASSERT_EQ(Pixel(x, y), want) << x << ", " << y;
        }
    }
    EXPECT_EQ(console::detail::State().cursor_row, 25);
    EXPECT_EQ(console::detail::State().cursor_col, 3);
    EXPECT_GT(PaintedPixels(), 2 * 320 + 2 * 150);  // the text is there

    // The text mode: blanks the grid and homes the cursor.
    detail::ResetConsole();
    PrintText("text", LineEnd::NewLine);
    ClearScreen();
    EXPECT_EQ(console::detail::State().text_chars[0], ' ');
    EXPECT_EQ(console::detail::State().cursor_row, 1);
}

TEST_F(Graphics, ModeChangeResetsViewportWindowAndCursor) {
    VortelisScreen();
    LocateCursor(10, 10);
    SetScreenMode(12);
    EXPECT_EQ(console::detail::ScreenWidth(), 640);
    EXPECT_EQ(console::detail::ScreenHeight(), 480);
    EXPECT_EQ(PaintedPixels(), 0);
    EXPECT_FALSE(console::detail::State().window_set);
    EXPECT_FALSE(console::detail::State().view_set);
    EXPECT_EQ(console::detail::State().cursor_row, 1);
    SetColor(2);
    PlotPoint(639, 479);  // the whole screen is the viewport, pixel offsets from (0, 0)
    EXPECT_EQ(Pixel(639, 479), 2);
    EXPECT_EQ(ReadPoint(640, 0), -1);
    EXPECT_EQ(ReadPoint(-1, 0), -1);
}

TEST_F(Graphics, ViewportFillAndBorderAtTheScreenEdge) {
    SetScreenMode(13);
    // Corners in any order; the border is clipped to the screen, not to the viewport.
    SetViewport(319, 199, 0, 0, 3, 14);
    EXPECT_EQ(console::detail::ViewRect().x1, 0);
    EXPECT_EQ(console::detail::ViewRect().y2, 199);
    EXPECT_EQ(Pixel(0, 0), 3);
    EXPECT_EQ(Pixel(319, 199), 3);
    SetViewport(10, 10, 20, 20, -1, 14);  // no fill: the 3s inside stay
    EXPECT_EQ(Pixel(15, 15), 3);
    EXPECT_EQ(Pixel(9, 9), 14);
    EXPECT_EQ(Pixel(21, 15), 14);
    EXPECT_EQ(Pixel(8, 8), 3);
}

TEST_F(Graphics, LinesBoxesAndCirclesStayInTheViewport) {
    SetScreenMode(13);
    SetViewport(50, 50, 100, 100, 0, 14);
    DrawLine(-100, 25, 200, 25, 9);  // a horizontal line through the viewport
    for (int x = 0; x < 320; ++x)
        EXPECT_EQ(Pixel(x, 75), x >= 50 && x <= 100 ? 9 : (x == 49 || x == 101 ? 14 : 0)) << x;
    DrawLine(10, 300, 10, 400, 9);  // wholly below the viewport
    DrawLine(-5000, -7000, 40000, -9000, 9);
    FillBox(-1000, -1000, 1000, 1000, 2);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 50 && x <= 100 && y >= 50 && y <= 100;
            if (inside)
                ASSERT_EQ(Pixel(x, y), 2);
            else
                ASSERT_TRUE(Pixel(x, y) == 0 || Pixel(x, y) == 14) << x << ", " << y;
        }
    SetViewport(0, 0, 319, 199, 0, -1);
    DrawLine(3, 4, 3, 4, 5);  // both ends included: a single pixel
    EXPECT_EQ(Pixel(3, 4), 5);
    DrawLine(10, 10, 20, 15, 6);
    EXPECT_EQ(Pixel(10, 10), 6);
    EXPECT_EQ(Pixel(20, 15), 6);
    DrawBox(30, 30, 40, 35, 7);
    for (const auto& [x, y] : {std::pair{30, 30}, {40, 30}, {30, 35}, {40, 35}, {35, 30}, {30, 33}})
        EXPECT_EQ(Pixel(x, y), 7) << x << ", " << y;
    EXPECT_EQ(Pixel(35, 33), 0);
    // A circle of radius 10: its four extreme points; radius 0.4 rounds to the centre alone.
    DrawCircle(100, 100, 10, 8);
    for (const auto& [x, y] : {std::pair{110, 100}, {90, 100}, {100, 90}, {100, 110}})
        EXPECT_EQ(Pixel(x, y), 8) << x << ", " << y;
    EXPECT_EQ(Pixel(100, 100), 0);
    DrawCircle(200, 100, 0.4f, 8);
    EXPECT_EQ(Pixel(200, 100), 8);
    // An arc from just below pi: the left point and the lower half (y up); the top point,
    // at a quarter turn, stays blank.
    DrawCircle(250, 100, 10, 11, 3.1f);
    EXPECT_EQ(Pixel(250, 110), 11);
    EXPECT_EQ(Pixel(240, 100), 11);
    EXPECT_EQ(Pixel(250, 90), 0);
    EXPECT_EQ(Pixel(260, 100), 11) << "the arc's end, at 2 pi";
    EXPECT_EQ(Pixel(260, 99), 0) << "just above the end";
    // Colour -1 is the foreground colour.
    SetColor(12);
    DrawCircle(50, 150, 5, -1);
    EXPECT_EQ(Pixel(55, 150), 12);
}

// The screen's changed mark, which the hosts clear when they present, is set by a drawing
// operation exactly when one of its pixels took a new colour, wherever that pixel lies in the
// operation (the operations stop reading the pixels once they know the answer), and no operation
// clears it.
TEST_F(Graphics, TheChangedMarkSaysWhetherAPixelChanged) {
    const struct {
        const char* name;
        std::function<void()> draw;
    } operations[] = {
        {"circle", [] { DrawCircle(100, 100, 10, 8); }},
        {"arc", [] { DrawCircle(100, 100, 10, 8, 2.0f); }},
        {"clipped circle", [] { DrawCircle(5, 5, 12, 8); }},
        {"sloping line", [] { DrawLine(10, 10, 60, 35, 6); }},
        {"horizontal line", [] { DrawLine(10, 20, 90, 20, 6); }},
        {"vertical line", [] { DrawLine(20, 10, 20, 90, 6); }},
        {"box", [] { DrawBox(30, 30, 70, 55, 7); }},
        {"filled box", [] { FillBox(30, 30, 70, 55, 7); }},
        {"viewport fill and border", [] { SetViewport(40, 40, 80, 60, 3, 4); }},
        {"text",
         [] {
             LocateCursor(3, 5);
             SetColor(11);
             PrintText("Ab", LineEnd::Stay);
         }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.name);
        SetScreenMode(13);
        SetViewport(0, 0, 319, 199, -1, -1);
        const std::vector<std::uint8_t> blank = suite_test::ScreenPixels();
        detail::ClearScreenChanged();
        op.draw();
        EXPECT_TRUE(detail::ScreenChanged());
        const std::vector<std::uint8_t> drawn = suite_test::ScreenPixels();
        std::vector<std::size_t> painted;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i] != blank[i])
                painted.push_back(i);
        ASSERT_GE(painted.size(), 2u);

        detail::ClearScreenChanged();
        op.draw();
        EXPECT_FALSE(detail::ScreenChanged()) << "drawn again over itself";
        op.draw();  // the mark is left clear: the same again
        EXPECT_FALSE(detail::ScreenChanged());

        // One pixel of it blanked, the first, one in the middle or the last in memory order.
        for (const std::size_t at : {painted.front(), painted[painted.size() / 2], painted.back()}) {
            std::vector<std::uint8_t> one_off = drawn;
            one_off[at] = blank[at];
            suite_test::SetScreenPixels(one_off);
            detail::ClearScreenChanged();
            op.draw();
            EXPECT_TRUE(detail::ScreenChanged()) << "pixel " << at;
            EXPECT_EQ(suite_test::ScreenPixels(), drawn);
        }

        // Drawn over itself with the mark already set, which stays.
        detail::g_fast_path.screen_changed = true;
        op.draw();
        EXPECT_TRUE(detail::ScreenChanged());
    }
}

// The checked palette tables ('index r g b', 6-bit DAC levels) as 8-bit RGB triplets.
std::vector<int> PaletteTable(const char* name) {
    std::vector<int> rgb;
    std::FILE* f = std::fopen((std::string(SUITE_SOURCE_DIR "/console/data/palettes/") + name).c_str(), "r");
    if (!f)
        return rgb;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        int index, r, g, b;
        if (line[0] == '#' || std::sscanf(line, "%d %d %d %d", &index, &r, &g, &b) != 4)
            continue;
        if (index != static_cast<int>(rgb.size() / 3))
            break;
        for (const int v : {r, g, b})
            rgb.push_back((v << 2) | (v >> 4));
    }
    std::fclose(f);
    return rgb;
}

TEST_F(Graphics, PalettesAreTheVgaDefaults) {
    const std::vector<int> table16 = PaletteTable("vga-palette-16.txt");
    const std::vector<int> table256 = PaletteTable("vga-palette-256.txt");
    ASSERT_EQ(table16.size(), 16u * 3);
    ASSERT_EQ(table256.size(), 256u * 3);
    struct Case {
        double mode;  // 0: the text mode
        const std::vector<int>& table;
    };
    for (const Case& c : {Case{0, table16}, Case{12, table16}, Case{13, table256}}) {
        detail::ResetConsole();
        if (c.mode != 0)
            SetScreenMode(c.mode);
        std::array<std::uint8_t, 256 * 3> rgb{};
        const int count = detail::PaletteRgb(rgb);
        ASSERT_EQ(count * 3, static_cast<int>(c.table.size())) << c.mode;
        for (int i = 0; i < count * 3; ++i)
            EXPECT_EQ(rgb[static_cast<std::size_t>(i)], c.table[static_cast<std::size_t>(i)])
                << "mode " << c.mode << ", entry " << i / 3;
    }
    // Mode 13's first 16 entries are the 16 colours of mode 12: 6 brown, 14 yellow, 15 white.
    EXPECT_TRUE(std::equal(table16.begin(), table16.end(), table256.begin()));
    EXPECT_EQ((std::vector<int>(table16.begin() + 18, table16.begin() + 21)), (std::vector<int>{170, 85, 0}));
    EXPECT_EQ((std::vector<int>(table16.begin() + 42, table16.begin() + 45)),
              (std::vector<int>{255, 255, 85}));
    EXPECT_EQ((std::vector<int>(table16.begin() + 45, table16.end())), (std::vector<int>{255, 255, 255}));
}

TEST_F(Graphics, CircleRadiusIsInWorldXUnits) {
    // Mode 13, no viewport, window 0..100 by 0..50: sx = 319/100 = 3.19, sy = 199/50 = 3.98.
    // The centre (40, 20) is pixel (round(127.6), round(119.4)) = (128, 119); radius 2 is
    // round(2 x 3.19) = 6 pixels on both axes, not 2 x 3.98 = 8 vertically.
    SetScreenMode(13);
    SetWorldWindow(0, 0, 100, 50);
    DrawCircle(40, 20, 2, 9);
    for (const auto& [x, y] : {std::pair{134, 119}, {122, 119}, {128, 113}, {128, 125}})
        EXPECT_EQ(Pixel(x, y), 9) << x << ", " << y;
    for (const auto& [x, y] :
         {std::pair{135, 119}, {121, 119}, {128, 112}, {128, 126}, {128, 111}, {128, 119}})
        EXPECT_EQ(Pixel(x, y), 0) << x << ", " << y;
    // 0.4 x 3.19 = 1.276 rounds to 1 pixel; 0.15 x 3.19 = 0.4785 rounds to 0: the centre alone.
    DrawCircle(20, 20, 0.4f, 10);  // centre (64, 119)
    EXPECT_EQ(Pixel(65, 119), 10);
    EXPECT_EQ(Pixel(64, 119), 0);
    DrawCircle(80, 20, 0.15f, 11);  // centre (255, 119)
    EXPECT_EQ(Pixel(255, 119), 11);
    for (const auto& [x, y] : {std::pair{256, 119}, {254, 119}, {255, 118}, {255, 120}})
        EXPECT_EQ(Pixel(x, y), 0) << x << ", " << y;
}

TEST_F(Graphics, Failures) {
    const std::string illegal = "Illegal function call", overflow = "Overflow";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    auto mode13 = [] { SetScreenMode(13); };
    // clang-format off
    const Case cases[] = {
        {"mode 11", [] { SetScreenMode(11); }, illegal},
        {"plot in the text mode", [] { PlotPoint(0, 0); }, illegal},
        {"read in the text mode", [] { ReadPoint(0, 0); }, illegal},
        {"viewport in the text mode", [] { SetViewport(1, 1, 2, 2, 0, 0); }, illegal},
        {"window in the text mode", [] { SetWorldWindow(0, 0, 1, 1); }, illegal},
        {"line in the text mode", [] { DrawLine(0, 0, 1, 1, 1); }, illegal},
        {"box in the text mode", [] { DrawBox(0, 0, 1, 1, 1); }, illegal},
        {"fill box in the text mode", [] { FillBox(0, 0, 1, 1, 1); }, illegal},
        {"circle in the text mode", [] { DrawCircle(0, 0, 1, 1); }, illegal},
        {"colour 16 in mode 12", [] { SetScreenMode(12); SetColor(16); }, illegal},
        {"colour 15.5 rounds to 16", [] { SetScreenMode(12); SetColor(15.5); }, illegal},
        {"colour 256 in mode 13", [&] { mode13(); SetColor(256); }, illegal},
        {"colour -1", [&] { mode13(); SetColor(-1); }, illegal},
        {"colour beyond 16 bits", [&] { mode13(); SetColor(40000); }, overflow},
        // Beyond the range where adding 1.5 * 2^52 rounds exactly, and the value it cancels.
        {"colour -2^52", [&] { mode13(); SetColor(-4503599627370496.0); }, overflow},
        {"colour -1.5 * 2^52", [&] { mode13(); SetColor(-6755399441055744.0); }, overflow},
        {"colour 2^60", [&] { mode13(); SetColor(1152921504606846976.0); }, overflow},
        {"colour infinity", [&] { mode13(); SetColor(HUGE_VAL); }, overflow},
        {"colour NaN", [&] { mode13(); SetColor(std::nan("")); }, overflow},
        {"window x1 = x2", [&] { mode13(); SetWorldWindow(5, 0, 5, 1); }, illegal},
        {"window y1 = y2", [&] { mode13(); SetWorldWindow(0, 2, 1, 2); }, illegal},
        {"viewport off the screen", [&] { mode13(); SetViewport(0, 0, 320, 199, 0, 0); }, illegal},
        {"viewport at -1", [&] { mode13(); SetViewport(-1, 0, 10, 10, 0, 0); }, illegal},
        {"viewport fill colour", [&] { mode13(); SetViewport(0, 0, 10, 10, 300, 0); }, illegal},
        {"viewport border colour", [] { SetScreenMode(12); SetViewport(0, 0, 10, 10, 0, 16); }, illegal},
        {"line colour", [&] { mode13(); DrawLine(0, 0, 1, 1, 256); }, illegal},
        {"negative radius", [&] { mode13(); DrawCircle(10, 10, -1, 1); }, illegal},
        {"arc start below 0", [&] { mode13(); DrawCircle(10, 10, 5, 1, -0.1f); }, illegal},
        {"arc start above 2 pi", [&] { mode13(); DrawCircle(10, 10, 5, 1, 6.3f); }, illegal},
        {"pixel corner beyond 16 bits", [&] { mode13(); SetViewport(0, 0, 1e6, 10, 0, 0); }, overflow},
    };
    // clang-format on
    for (const Case& c : cases) {
        detail::ResetConsole();
        EXPECT_EQ(FailureOf(c.call), c.message) << c.what;
    }
    // Colours at the limits are fine; 14.5 rounds to 14.
    detail::ResetConsole();
    SetScreenMode(12);
    EXPECT_EQ(FailureOf([] {
                  SetColor(15);
                  SetColor(0);
                  SetColor(-0.5);
                  SetColor(14.5);
              }),
              "");
    EXPECT_EQ(console::detail::Foreground(), 14);
    SetScreenMode(13);
    EXPECT_EQ(FailureOf([] {
                  SetColor(255);
                  SetColor(15.5);
              }),
              "");
    EXPECT_EQ(console::detail::Foreground(), 16);
    // The largest single not above 2 pi is a valid start; the single nearest to 2 pi lies
    // above it and is refused.
    EXPECT_EQ(FailureOf([] {
                  DrawCircle(0, 0, 0, 1, 0);
                  DrawCircle(0, 0, 3, 1, 6.2831848f);
              }),
              "");
    EXPECT_EQ(FailureOf([] { DrawCircle(0, 0, 3, 1, 6.2831855f); }), illegal);
}

}  // namespace
