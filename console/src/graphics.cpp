// Modes, viewport, world window and the raster operations.
#include "console/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "console/numeric.h"
#include "raster.h"

namespace console {

using namespace detail;

namespace detail {

// A copy of the parts of g_state that plotting a point needs. Code that changes the mode, viewport
// or window must call SyncPointRaster afterwards, or points keep landing by the old settings.
PointRaster g_points{.foreground_setting = &g_state.foreground};

void SyncPointRaster() {
    const ConsoleState& s = g_state;
    PointRaster& r = g_points;
    // A graphics mode always has a viewport of at least one pixel.
    const bool graphics = s.mode != Mode::Text && !s.pixels.empty() && s.view.x1 <= s.view.x2 &&
                          s.view.y1 <= s.view.y2;
    // Points at the viewport's top left pixel, so coordinates measured from the viewport index it
    // directly. With a width of 320 and a corner at (10, 20) that is byte 20 * 320 + 10 = 6410.
    // The pointer goes stale whenever s.pixels is reallocated.
    r.view_pixels = graphics ? const_cast<std::uint8_t*>(s.pixels.data()) +
                                   static_cast<std::size_t>(s.view.y1) * static_cast<std::size_t>(s.width) +
                                   static_cast<std::size_t>(s.view.x1)
                             : nullptr;
    r.width = s.width;
    r.limit_x = graphics ? static_cast<unsigned long>(s.view.x2 - s.view.x1) + 1 : 0;
    r.limit_y = graphics ? static_cast<unsigned long>(s.view.y2 - s.view.y1) + 1 : 0;
    r.origin_x = s.origin_x - s.view.x1;
    r.origin_y = s.origin_y - s.view.y1;
    // Without a window these neutral values let the windowed formula stand for both cases: x = 5
    // gives (5 - 0) * 1 = 5 and y = 5 gives (0 - 5) * -1 = 5.
    r.wx1 = s.window_set ? s.wx1 : 0.0;
    r.wy2 = s.window_set ? s.wy2 : 0.0;
    r.sx = s.window_set ? s.sx : 1.0;
    r.sy = s.window_set ? s.sy : -1.0;
    r.foreground = static_cast<std::uint8_t>(s.foreground);
    r.max_colour = static_cast<unsigned long>(s.max_colour);
    r.foreground_setting = &g_state.foreground;
}

void ServiceAfterWork() { ServiceHost(ServicePoint::Work); }

int ToInteger(double value) {
    const double rounded = RoundHalfEven(value);
    // Integer arguments are 16-bit signed.
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        FailOverflow();
    return static_cast<int>(rounded);
}

int CheckedColour(double value) {
    const int colour = ToInteger(value);
    if (colour < 0 || colour > g_state.max_colour)
        FailIllegalFunctionCall();
    return colour;
}

// Edges are inclusive and nothing is clipped here: the caller passes a rectangle already inside
// the screen, or an empty one with reversed edges. Reversed columns need the early return because
// the unsigned width would wrap; reversed rows simply do not enter the loop.
void FillRect(const PixelRect& rect, std::uint8_t colour) {
    ConsoleState& s = g_state;
    if (rect.x1 > rect.x2)
        return;
    const auto width = static_cast<std::size_t>(rect.x2 - rect.x1) + 1;
    bool changed = false;
    for (int y = rect.y1; y <= rect.y2; ++y) {
        std::uint8_t* row = &s.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width)];
        // FillSpan stands first in the expression so that it runs for every row; after || it would
        // be skipped once a row had changed.
        changed = FillSpan(row + rect.x1, width, colour) || changed;
    }
    s.changed |= changed;
}

namespace {

// A single-precision ratio, formed in its own function so that the compiler cannot keep the
// double quotient in place of the rounded one (g++ 12 has been seen to do so when two such
// values are formed side by side).
[[gnu::noinline]] float SingleRatio(double numerator, double denominator) {
    return static_cast<float>(numerator / denominator);
}

// Takes last minus first pixel so that both window edges land on viewport edges: columns 0 to 639
// over a window from 0 to 100 give 6.39 pixels per unit, and 100 * 6.39 = 639. A change to
// viewport or window must come through here before SyncPointRaster copies the result.
void UpdateScale() {
    ConsoleState& s = g_state;
    if (!s.window_set)
        return;
    s.sx = SingleRatio(s.view.x2 - s.view.x1, static_cast<double>(s.wx2) - s.wx1);
    s.sy = SingleRatio(s.view.y2 - s.view.y1, static_cast<double>(s.wy2) - s.wy1);
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
            std::min(a.y2, b.y2)};
}

PixelRect WholeScreen() { return {0, 0, g_state.width - 1, g_state.height - 1}; }

// Horizontal and vertical runs clipped to the viewport.
void HorizontalRun(long x1, long x2, long y, std::uint8_t colour) {
    const PixelRect& v = g_state.view;
    if (y < v.y1 || y > v.y2)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    x1 = std::max<long>(x1, v.x1);
    x2 = std::min<long>(x2, v.x2);
    if (x1 > x2)
        return;
    std::uint8_t* row = &g_state.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(g_state.width)];
    g_state.changed |= FillSpan(row + x1, static_cast<std::size_t>(x2 - x1) + 1, colour);
}

void VerticalRun(long x, long y1, long y2, std::uint8_t colour) {
    const PixelRect& v = g_state.view;
    if (x < v.x1 || x > v.x2)
        return;
    if (y1 > y2)
        std::swap(y1, y2);
    y1 = std::max<long>(y1, v.y1);
    y2 = std::min<long>(y2, v.y2);
    if (y1 > y2)  // wholly above or below: there is no first pixel to point at
        return;
    const std::size_t stride = static_cast<std::size_t>(g_state.width);
    std::uint8_t* p = &g_state.pixels[static_cast<std::size_t>(y1) * stride + static_cast<std::size_t>(x)];
    // The screen's flag is written once: a store to it per pixel also costs a reload per pixel.
    bool changed = false;
    for (long y = y1; y <= y2; ++y, p += stride) {
        changed |= *p != colour;
        *p = colour;
    }
    g_state.changed |= changed;
}

// Bresenham between two pixels, both ends included, each pixel clipped to the viewport.
void BresenhamLine(long x1, long y1, long x2, long y2, std::uint8_t colour) {
    // dy is kept negative so that one error term serves every slope. From (0, 0) to (3, 1): dx =
    // 3, dy = -1, err = 2, and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    const long dx = std::labs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const long dy = -std::labs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    long err = dx + dy;
    for (;;) {
        PutClipped(x1, y1, colour);
        if (x1 == x2 && y1 == y2)
            break;
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// Cuts the segment to the viewport (Liang-Barsky) so that far-away ends cost nothing; returns
// false when nothing of it lies inside.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2) {
    const PixelRect& v = g_state.view;
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    // One entry per edge in the order left, right, top, bottom. A negative p means the segment
    // enters across that edge and may raise t0; a positive one means it leaves and may lower t1.
    // Going from x = -100 to 100 with the left edge at 0 gives t = -100 / -200 = 0.5, so the first
    // half is cut off.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - v.x1, v.x2 - x1, y1 - v.y1, v.y2 - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: there is no crossing to divide for, and the segment is either
        // wholly outside it or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
    const double nx2 = x1 + t1 * dx, ny2 = y1 + t1 * dy;
    // Ends very far away (beyond 2^53 pixels) leave the cut points only roughly on the
    // viewport; they are kept on it, so the line stays short and its ends fit a long.
    x1 = std::clamp(RoundHalfEven(nx1), static_cast<double>(v.x1), static_cast<double>(v.x2));
    y1 = std::clamp(RoundHalfEven(ny1), static_cast<double>(v.y1), static_cast<double>(v.y2));
    x2 = std::clamp(RoundHalfEven(nx2), static_cast<double>(v.x1), static_cast<double>(v.x2));
    y2 = std::clamp(RoundHalfEven(ny2), static_cast<double>(v.y1), static_cast<double>(v.y2));
    return true;
}

// Takes whole-numbered coordinates that may not fit a long, so each path limits them before
// converting: level and upright lines by clamping to kFarPixel, sloping ones through ClipSegment.
void LineBetweenPixels(double x1, double y1, double x2, double y2, std::uint8_t colour) {
    if (x1 == x2) {
        if (std::fabs(x1) < kFarPixel)
            VerticalRun(static_cast<long>(x1), static_cast<long>(std::clamp(y1, -kFarPixel, kFarPixel)),
                        static_cast<long>(std::clamp(y2, -kFarPixel, kFarPixel)), colour);
        return;
    }
    if (y1 == y2) {
        if (std::fabs(y1) < kFarPixel)
            HorizontalRun(static_cast<long>(std::clamp(x1, -kFarPixel, kFarPixel)),
                          static_cast<long>(std::clamp(x2, -kFarPixel, kFarPixel)),
                          static_cast<long>(y1), colour);
        return;
    }
    auto in_view = [](double x, double y) {
        const PixelRect& v = g_state.view;
        return x >= v.x1 && x <= v.x2 && y >= v.y1 && y <= v.y2;
    };
    const bool inside = in_view(x1, y1) && in_view(x2, y2);
    if (!inside && !ClipSegment(x1, y1, x2, y2))
        return;
    BresenhamLine(static_cast<long>(x1), static_cast<long>(y1), static_cast<long>(x2),
                  static_cast<long>(y2), colour);
}

// The pixel of a world point as whole-numbered doubles, however far away; NaN stays NaN.
void MapToPixelCoords(float x, float y, double& px, double& py) {
    const ConsoleState& s = g_state;
    double fx, fy;
    if (s.window_set) {
        // The window's y axis points up and the screen's down, hence wy2 - y. With y from -1 to 1
        // over rows 0 to 199, sy is 99.5: y = 1 gives 0 and y = -1 gives 199.
        fx = (static_cast<double>(x) - static_cast<double>(s.wx1)) * static_cast<double>(s.sx);
        fy = (static_cast<double>(s.wy2) - static_cast<double>(y)) * static_cast<double>(s.sy);
    } else {
        fx = x;
        fy = y;
    }
    // Rounding comes before the origin is added, so a shape keeps the same pixels wherever the
    // viewport lies: 0.5 rounds to 0 and origin 1 makes it 1, while rounding the sum 1.5 would
    // give 2.
    px = s.origin_x + RoundHalfEven(fx);
    py = s.origin_y + RoundHalfEven(fy);
}

void Line(float x1, float y1, float x2, float y2, std::uint8_t colour) {
    double px1, py1, px2, py2;
    MapToPixelCoords(x1, y1, px1, py1);
    MapToPixelCoords(x2, y2, px2, py2);
    // Ends at no finite place draw nothing.
    if (!(std::isfinite(px1) && std::isfinite(py1) && std::isfinite(px2) && std::isfinite(py2)))
        return;
    LineBetweenPixels(px1, py1, px2, py2, colour);
}

// The eight symmetric points of the midpoint circle, or only those on the arc.
void CirclePoints(long cx, long cy, long dx, long dy, std::uint8_t colour, double start) {
    // Offsets from the centre with y up, covering both signs and both orders of dx and dy. The set
    // is the same for negative arguments, which the large-radius passes rely on.
    const long xs[8] = {dx, dy, -dy, -dx, -dx, -dy, dy, dx};
    const long ys[8] = {dy, dx, dx, dy, -dy, -dx, -dx, -dy};
    for (int i = 0; i < 8; ++i) {
        if (start > 0) {
            // Screen y grows downward; angles count with y up. The arc ends at 2 pi, so the
            // point along +x belongs to it as its end: angles run over (0, 2 pi].
            double angle = std::atan2(static_cast<double>(ys[i]), static_cast<double>(xs[i]));
            // atan2 gives -pi to pi, so the lower half needs a full turn added. The offset (0, -5)
            // comes out as -pi/2 and becomes 3 pi/2, which an arc starting at pi includes.
            if (angle <= 0)
                angle += 2 * std::numbers::pi;
            if (angle < start)
                continue;
        }
        PutClipped(cx + xs[i], cy - ys[i], colour);
    }
}

void Circle(float x, float y, float r, double colour, double start) {
    RequireGraphics();
    TickService(ServicePoint::Work);
    const std::uint8_t c = static_cast<std::uint8_t>(ToInteger(colour) == -1 ? g_state.foreground
                                                                             : CheckedColour(colour));
    if (!(start >= 0 && start <= 2 * std::numbers::pi))
        FailIllegalFunctionCall();
    // Only the horizontal scale is applied, so the figure stays a circle in pixels when sx and sy
    // differ.
    const double scaled = g_state.window_set ? static_cast<double>(r) * g_state.sx : r;
    if (!(scaled >= -0.5))  // a negative radius, or NaN
        FailIllegalFunctionCall();
    double cxd, cyd;
    MapToPixelCoords(x, y, cxd, cyd);
    const double radius = RoundHalfEven(scaled);
    // Circles far beyond the screen are not drawn.
    if (!(std::fabs(cxd) < kFarPixel && std::fabs(cyd) < kFarPixel && radius < kFarPixel))
        return;
    const long cx = static_cast<long>(cxd), cy = static_cast<long>(cyd);
    const long rad = static_cast<long>(radius);
    const PixelRect& v = g_state.view;
    if (cx + rad < v.x1 || cx - rad > v.x2 || cy + rad < v.y1 || cy - rad > v.y2)
        return;
    if (rad == 0) {
        PutClipped(cx, cy, c);
        return;
    }
    if (rad > kLargeRadius) {
        // Only the viewport's columns and rows can show anything of a huge circle.
        const double rr = radius * radius;
        // Columns alone leave gaps where the curve is steep. In small numbers, with only columns 4
        // and 5 of a radius 5 circle in view, heights 3 and 0 leave out rows 1 and 2, which the
        // pass over rows adds.
        for (long px = v.x1; px <= v.x2; ++px) {
            const double d = static_cast<double>(px - cx);
            if (std::fabs(d) > radius)
                continue;
            const long h = static_cast<long>(RoundHalfEven(std::sqrt(rr - d * d)));
            CirclePoints(cx, cy, px - cx, h, c, start);
        }
        for (long py = v.y1; py <= v.y2; ++py) {
            const double d = static_cast<double>(cy - py);
            if (std::fabs(d) > radius)
                continue;
            const long w = static_cast<long>(RoundHalfEven(std::sqrt(rr - d * d)));
            CirclePoints(cx, cy, w, cy - py, c, start);
        }
        return;
    }
    // With rad = 3 the loop plots the offsets (3, 0), (3, 1) and (2, 2) and stops at dx = 1, dy =
    // 3; CirclePoints mirrors each into the other octants. dy goes up before err is updated
    // because both formulas use the new value.
    long dx = rad, dy = 0, err = 1 - rad;
    while (dx >= dy) {
        CirclePoints(cx, cy, dx, dy, c, start);
        ++dy;
        if (err < 0) {
            err += 2 * dy + 1;
        } else {
            --dx;
            err += 2 * (dy - dx) + 1;
        }
    }
}

}  // namespace

}  // namespace detail

// Checks the number before touching any state, so a refused mode leaves the current one in place.
// The cell sizes give 80 by 30 characters in mode 12 and 40 by 25 in mode 13.
void SetScreenMode(double mode) {
    const int m = ToInteger(mode);
    if (m != 12 && m != 13)
        FailIllegalFunctionCall();
    ConsoleState& s = g_state;
    s.mode = m == 12 ? Mode::Mode12 : Mode::Mode13;
    s.width = m == 12 ? 640 : 320;
    s.height = m == 12 ? 480 : 200;
    s.max_colour = m == 12 ? 15 : 255;
    s.cell_width = 8;
    s.cell_height = m == 12 ? 16 : 8;
    s.text_cols = s.width / s.cell_width;
    s.text_rows = s.height / s.cell_height;
    // One byte per pixel in both modes, 307200 bytes for 640 by 480. This may move the buffer, so
    // g_points.view_pixels cannot be relied on again until SyncPointRaster at the end.
    s.pixels.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height), 0);
    s.view = WholeScreen();
    s.view_set = false;
    s.origin_x = s.origin_y = 0;
    s.window_set = false;
    s.cursor_row = s.cursor_col = 1;
    s.foreground = 15;
    s.changed = true;
    SyncPointRaster();
}

// Text mode and a graphics screen without a set viewport are cleared whole, and the cursor goes
// home. With a viewport set only its inside is cleared and the cursor stays where it is.
void ClearScreen() {
    ConsoleState& s = g_state;
    if (s.mode == Mode::Text) {
        s.text_chars.fill(' ');
        s.text_colours.fill(kTextColour);
        s.cursor_row = s.cursor_col = 1;
        s.changed = true;
        return;
    }
    if (!s.view_set) {
        std::fill(s.pixels.begin(), s.pixels.end(), std::uint8_t{0});
        s.cursor_row = s.cursor_col = 1;
        s.changed = true;
        return;
    }
    FillRect(s.view, 0);
}

// Corners may come in any order. Every argument is converted and checked before the first
// assignment to the state, so a failure leaves the old viewport working.
void SetViewport(double x1, double y1, double x2, double y2, double fill, double border) {
    RequireGraphics();
    ConsoleState& s = g_state;
    int ax = ToInteger(x1), ay = ToInteger(y1), bx = ToInteger(x2), by = ToInteger(y2);
    if (ax > bx)
        std::swap(ax, bx);
    if (ay > by)
        std::swap(ay, by);
    if (ax < 0 || ay < 0 || bx >= s.width || by >= s.height)
        FailIllegalFunctionCall();
    const int fill_colour = ToInteger(fill) == -1 ? -1 : CheckedColour(fill);
    const int border_colour = ToInteger(border) == -1 ? -1 : CheckedColour(border);
    s.view = PixelRect{ax, ay, bx, by};
    s.view_set = true;
    s.origin_x = ax;
    s.origin_y = ay;
    UpdateScale();
    SyncPointRaster();
    if (fill_colour != -1)
        FillRect(s.view, static_cast<std::uint8_t>(fill_colour));
    if (border_colour != -1) {
        // The outline lies one pixel outside the viewport, clipped to the screen only.
        const PixelRect outline{ax - 1, ay - 1, bx + 1, by + 1};
        // A side that falls off the screen vanishes by itself: with ax = 0 the left edge lies at
        // -1 and the intersection runs from 0 to -1, which FillRect skips.
        const PixelRect screen = WholeScreen();
        const auto c = static_cast<std::uint8_t>(border_colour);
        const PixelRect top = Intersect({outline.x1, outline.y1, outline.x2, outline.y1}, screen);
        const PixelRect bottom = Intersect({outline.x1, outline.y2, outline.x2, outline.y2}, screen);
        const PixelRect left = Intersect({outline.x1, outline.y1, outline.x1, outline.y2}, screen);
        const PixelRect right = Intersect({outline.x2, outline.y1, outline.x2, outline.y2}, screen);
        for (const PixelRect& edge : {top, bottom, left, right})
            FillRect(edge, c);
    }
}

// Ends may come in either order, so the larger y is always the upper edge; swapping arguments does
// not mirror the window.
void SetWorldWindow(float x1, float y1, float x2, float y2) {
    RequireGraphics();
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (!(x1 < x2 && y1 < y2))  // equal edges, or NaN
        FailIllegalFunctionCall();
    ConsoleState& s = g_state;
    s.wx1 = x1;
    s.wy1 = y1;
    s.wx2 = x2;
    s.wy2 = y2;
    s.window_set = true;
    UpdateScale();
    SyncPointRaster();
}

// Only the colour changes, so the point raster's copy is written directly rather than rebuilt. A
// refused colour leaves both as they were.
void detail::SetColorChecked(double colour) {
    g_state.foreground = CheckedColour(colour);
    g_points.foreground = static_cast<std::uint8_t>(g_state.foreground);
}

void DrawLine(float x1, float y1, float x2, float y2, double colour) {
    RequireGraphics();
    TickService(ServicePoint::Work);
    Line(x1, y1, x2, y2, static_cast<std::uint8_t>(CheckedColour(colour)));
}

void DrawBox(float x1, float y1, float x2, float y2, double colour) {
    RequireGraphics();
    TickService(ServicePoint::Work);
    const auto c = static_cast<std::uint8_t>(CheckedColour(colour));
    Line(x1, y1, x2, y1, c);
    Line(x2, y1, x2, y2, c);
    Line(x2, y2, x1, y2, c);
    Line(x1, y2, x1, y1, c);
}

void FillBox(float x1, float y1, float x2, float y2, double colour) {
    RequireGraphics();
    TickService(ServicePoint::Work);
    const auto c = static_cast<std::uint8_t>(CheckedColour(colour));
    double px1, py1, px2, py2;
    MapToPixelCoords(x1, y1, px1, py1);
    MapToPixelCoords(x2, y2, px2, py2);
    if (!(std::isfinite(px1) && std::isfinite(py1) && std::isfinite(px2) && std::isfinite(py2)))
        return;
    const PixelRect& v = g_state.view;
    // Clipped while still doubles, because a finite coordinate may be too large for an int. The
    // corners are sorted first since a window flips y and callers may pass them in any order.
    const double left = std::max(std::min(px1, px2), static_cast<double>(v.x1));
    const double right = std::min(std::max(px1, px2), static_cast<double>(v.x2));
    const double top = std::max(std::min(py1, py2), static_cast<double>(v.y1));
    const double bottom = std::min(std::max(py1, py2), static_cast<double>(v.y2));
    if (left > right || top > bottom)
        return;
    FillRect({static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
              static_cast<int>(bottom)},
             c);
}

void DrawCircle(float x, float y, float r, double colour) { Circle(x, y, r, colour, 0); }

void DrawCircle(float x, float y, float r, double colour, float start) {
    Circle(x, y, r, colour, start);
}

}  // namespace console
