// Modes, viewport, world window and the raster operations.
#include "console/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "console/numeric.h"
#include "core/raster.h"

namespace console {

using namespace detail;

namespace detail {

int ToInteger(double value) {
    const double rounded = RoundHalfEven(value);
    // Integer arguments are 16-bit signed.
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        FailOverflow();
    return static_cast<int>(rounded);
}

int CheckedColour(double value) {
    const int colour = ToInteger(value);
    if (colour < 0 || static_cast<unsigned long>(colour) > g_fast_path.max_colour)
        FailIllegalFunctionCall();
    return colour;
}

void FillRect(const PixelRect& rect, Pixel colour) {
    if (rect.x1 > rect.x2)
        return;
    const auto width = static_cast<std::size_t>(rect.x2 - rect.x1) + 1;
    ChangeNote note;
    for (int y = rect.y1; y <= rect.y2; ++y)
        note.Fill(&PixelAt(rect.x1, y), width, colour);
    note.Mark();
}

namespace {

// A value rounded to single precision, as a double. Through a volatile single, so that the
// rounding is done whatever the optimiser makes of two of them side by side: g++ 12's
// straight-line vectoriser has been seen to drop a rounding to single that is widened straight
// back.
double RoundedToSingle(double value) {
    volatile float single = static_cast<float>(value);
    return single;
}

// The scale factors, rounded to single precision: the rounding decides which world points
// share a pixel.
void UpdateScale() {
    const ConsoleState& s = g_state;
    FastPath& f = g_fast_path;
    if (!s.window_set)
        return;
    const PixelRect v = ViewRect();
    f.sx = RoundedToSingle((v.x2 - v.x1) / (static_cast<double>(s.wx2) - f.wx1));
    f.sy = RoundedToSingle((v.y2 - v.y1) / (f.wy2 - static_cast<double>(s.wy1)));
}

// The mapping of points without a window: every pixel offset onto itself.
void ClearWindow() {
    FastPath& f = g_fast_path;
    g_state.window_set = false;
    f.wx1 = 0;
    f.wy2 = 0;
    f.sx = 1;
    f.sy = -1;
}

void SetView(const PixelRect& rect) {
    FastPath& f = g_fast_path;
    f.view_x1 = rect.x1;
    f.view_y1 = rect.y1;
    f.view_width = static_cast<unsigned long>(rect.x2 - rect.x1 + 1);
    f.view_height = static_cast<unsigned long>(rect.y2 - rect.y1 + 1);
    f.corner = f.pixels + (f.view_y1 * f.width + f.view_x1);
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

PixelRect WholeScreen() {
    return {0, 0, ScreenWidth() - 1, ScreenHeight() - 1};
}

// Horizontal and vertical runs clipped to the viewport.
void HorizontalRun(long x1, long x2, long y, Pixel colour) {
    const PixelRect v = ViewRect();
    if (y < v.y1 || y > v.y2)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    x1 = std::max<long>(x1, v.x1);
    x2 = std::min<long>(x2, v.x2);
    if (x1 > x2)
        return;
    ChangeNote note;
    note.Fill(&PixelAt(x1, y), static_cast<std::size_t>(x2 - x1) + 1, colour);
    note.Mark();
}

void VerticalRun(long x, long y1, long y2, Pixel colour) {
    const PixelRect v = ViewRect();
    if (x < v.x1 || x > v.x2)
        return;
    if (y1 > y2)
        std::swap(y1, y2);
    y1 = std::max<long>(y1, v.y1);
    y2 = std::min<long>(y2, v.y2);
    if (y1 > y2)  // wholly above or below: there is no first pixel to point at
        return;
    const long stride = g_fast_path.width;
    Pixel* p = &PixelAt(x, y1);
    ChangeNote note;
    for (long y = y1; y <= y2; ++y, p += stride)
        note.Put(*p, colour);
    note.Mark();
}

// Bresenham between two pixels, both ends included, each pixel clipped to the viewport.
void BresenhamLine(long x1, long y1, long x2, long y2, Pixel colour) {
    ClippedRaster raster;
    const long dx = std::labs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const long dy = -std::labs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    long err = dx + dy;
    for (;;) {
        raster.Put(x1, y1, colour);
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
    raster.note.Mark();
}

// Cuts the segment to the viewport (Liang-Barsky) so that far-away ends cost nothing; returns
// false when nothing of it lies inside.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2) {
    const PixelRect v = ViewRect();
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - v.x1, v.x2 - x1, y1 - v.y1, v.y2 - y1};
    for (int i = 0; i < 4; ++i) {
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

void LineBetweenPixels(double x1, double y1, double x2, double y2, Pixel colour) {
    if (x1 == x2) {
        if (std::fabs(x1) < kFarPixel)
            VerticalRun(static_cast<long>(x1), static_cast<long>(std::clamp(y1, -kFarPixel, kFarPixel)),
                        static_cast<long>(std::clamp(y2, -kFarPixel, kFarPixel)), colour);
        return;
    }
    if (y1 == y2) {
        if (std::fabs(y1) < kFarPixel)
            HorizontalRun(static_cast<long>(std::clamp(x1, -kFarPixel, kFarPixel)),
                          static_cast<long>(std::clamp(x2, -kFarPixel, kFarPixel)), static_cast<long>(y1),
                          colour);
        return;
    }
    const PixelRect v = ViewRect();
    auto in_view = [&v](double x, double y) { return x >= v.x1 && x <= v.x2 && y >= v.y1 && y <= v.y2; };
    const bool inside = in_view(x1, y1) && in_view(x2, y2);
    if (!inside && !ClipSegment(x1, y1, x2, y2))
        return;
    BresenhamLine(static_cast<long>(x1), static_cast<long>(y1), static_cast<long>(x2), static_cast<long>(y2),
                  colour);
}

// The pixel of a world point as whole-numbered doubles, however far away; NaN stays NaN.
void MapToPixelCoords(float x, float y, double& px, double& py) {
    const FastPath& f = g_fast_path;
    const double fx = (static_cast<double>(x) - f.wx1) * f.sx;
    const double fy = (f.wy2 - static_cast<double>(y)) * f.sy;
    px = static_cast<double>(f.view_x1) + RoundHalfEven(fx);
    py = static_cast<double>(f.view_y1) + RoundHalfEven(fy);
}

void Line(float x1, float y1, float x2, float y2, Pixel colour) {
    double px1, py1, px2, py2;
    MapToPixelCoords(x1, y1, px1, py1);
    MapToPixelCoords(x2, y2, px2, py2);
    // Ends at no finite place draw nothing.
    if (!(std::isfinite(px1) && std::isfinite(py1) && std::isfinite(px2) && std::isfinite(py2)))
        return;
    LineBetweenPixels(px1, py1, px2, py2, colour);
}

// Screen y grows downward; angles count with y up. The arc ends at 2 pi, so the point along +x
// belongs to it as its end: angles run over (0, 2 pi].
bool OnArc(long dx, long dy, double start) {
    double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    if (angle <= 0)
        angle += 2 * std::numbers::pi;
    return angle >= start;
}

// The points of a circle about a centre pixel, each given by its offset from the centre with y
// up: the whole circle, or (kArc) only the points on the arc from start to 2 pi.
template <bool kArc>
class CirclePen {
public:
    CirclePen(long cx, long cy, Pixel colour, double start)
        : cx_(cx), cy_(cy), colour_(colour), start_(start) {}

    // The point (dx, dy) and its seven mirror images about the axes and the diagonals.
    void Eight(long dx, long dy) {
        Point(dx, dy), Point(dy, dx), Point(-dy, dx), Point(-dx, dy);
        Point(-dx, -dy), Point(-dy, -dx), Point(dy, -dx), Point(dx, -dy);
    }
    void Finish() const { raster_.note.Mark(); }

private:
    void Point(long dx, long dy) {
        if (!kArc || OnArc(dx, dy, start_))
            raster_.Put(cx_ + dx, cy_ - dy, colour_);
    }

    ClippedRaster raster_;
    long cx_, cy_;
    Pixel colour_;
    double start_;
};

// A circle of radius rad pixels (at least 1) that reaches into the viewport v.
template <bool kArc>
void CircleOutline(long cx, long cy, long rad, double radius, const PixelRect& v, Pixel colour,
                   double start) {
    CirclePen<kArc> pen(cx, cy, colour, start);
    if (rad > kLargeRadius) {
        // Only the viewport's columns and rows can show anything of a huge circle.
        const double rr = radius * radius;
        for (long px = v.x1; px <= v.x2; ++px) {
            const double d = static_cast<double>(px - cx);
            if (std::fabs(d) > radius)
                continue;
            pen.Eight(px - cx, static_cast<long>(RoundHalfEven(std::sqrt(rr - d * d))));
        }
        for (long py = v.y1; py <= v.y2; ++py) {
            const double d = static_cast<double>(cy - py);
            if (std::fabs(d) > radius)
                continue;
            pen.Eight(static_cast<long>(RoundHalfEven(std::sqrt(rr - d * d))), cy - py);
        }
    } else {
        long dx = rad, dy = 0, err = 1 - rad;
        while (dx >= dy) {
            pen.Eight(dx, dy);
            ++dy;
            if (err < 0) {
                err += 2 * dy + 1;
            } else {
                --dx;
                err += 2 * (dy - dx) + 1;
            }
        }
    }
    pen.Finish();
}

void Circle(float x, float y, float r, double colour, double start) {
    RequireGraphics();
    TickService(ServicePoint::Library);
    const auto c = static_cast<Pixel>(ToInteger(colour) == -1 ? Foreground() : CheckedColour(colour));
    if (!(start >= 0 && start <= 2 * std::numbers::pi))
        FailIllegalFunctionCall();
    const double scaled = static_cast<double>(r) * g_fast_path.sx;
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
    const PixelRect v = ViewRect();
    if (cx + rad < v.x1 || cx - rad > v.x2 || cy + rad < v.y1 || cy - rad > v.y2)
        return;
    if (rad == 0) {
        ClippedRaster raster;
        raster.Put(cx, cy, c);
        raster.note.Mark();
    } else if (start > 0) {
        CircleOutline<true>(cx, cy, rad, radius, v, c, start);
    } else {
        CircleOutline<false>(cx, cy, rad, radius, v, c, start);
    }
}

}  // namespace

}  // namespace detail

void SetScreenMode(double mode) {
    const int m = ToInteger(mode);
    if (m != 12 && m != 13)
        FailIllegalFunctionCall();
    ConsoleState& s = g_state;
    FastPath& f = g_fast_path;
    s.mode = m == 12 ? Mode::Mode12 : Mode::Mode13;
    f.width = m == 12 ? 640 : 320;
    s.height = m == 12 ? 480 : 200;
    f.max_colour = m == 12 ? 15 : 255;
    s.cell_width = 8;
    s.cell_height = m == 12 ? 16 : 8;
    s.text_cols = ScreenWidth() / s.cell_width;
    s.text_rows = s.height / s.cell_height;
    std::memset(Pixels(), 0, PixelCount());
    SetView(WholeScreen());
    s.view_set = false;
    ClearWindow();
    s.cursor_row = s.cursor_col = 1;
    f.foreground = Pixel{15};
    f.screen_changed = true;
}

void ClearScreen() {
    // Clearing is work like any drawing; the host, should it look, sees the screen as the
    // clear finds it.
    TickService(ServicePoint::Library);
    ConsoleState& s = g_state;
    if (s.mode == Mode::Text) {
        s.text_chars.fill(' ');
        s.text_colours.fill(kTextColour);
        s.cursor_row = s.cursor_col = 1;
        MarkChanged(true);
        return;
    }
    if (!s.view_set) {
        std::memset(Pixels(), 0, PixelCount());
        s.cursor_row = s.cursor_col = 1;
        MarkChanged(true);
        return;
    }
    FillRect(ViewRect(), Pixel{0});
}

void SetViewport(double x1, double y1, double x2, double y2, double fill, double border) {
    RequireGraphics();
    ConsoleState& s = g_state;
    int ax = ToInteger(x1), ay = ToInteger(y1), bx = ToInteger(x2), by = ToInteger(y2);
    if (ax > bx)
        std::swap(ax, bx);
    if (ay > by)
        std::swap(ay, by);
    if (ax < 0 || ay < 0 || bx >= ScreenWidth() || by >= s.height)
        FailIllegalFunctionCall();
    const int fill_colour = ToInteger(fill) == -1 ? -1 : CheckedColour(fill);
    const int border_colour = ToInteger(border) == -1 ? -1 : CheckedColour(border);
    // The origin of pixel offsets is the viewport's top-left corner.
    SetView(PixelRect{ax, ay, bx, by});
    s.view_set = true;
    UpdateScale();
    if (fill_colour != -1)
        FillRect(ViewRect(), static_cast<Pixel>(fill_colour));
    if (border_colour != -1) {
        // The outline lies one pixel outside the viewport, clipped to the screen only.
        const PixelRect outline{ax - 1, ay - 1, bx + 1, by + 1};
        const PixelRect screen = WholeScreen();
        const auto c = static_cast<Pixel>(border_colour);
        const PixelRect top = Intersect({outline.x1, outline.y1, outline.x2, outline.y1}, screen);
        const PixelRect bottom = Intersect({outline.x1, outline.y2, outline.x2, outline.y2}, screen);
        const PixelRect left = Intersect({outline.x1, outline.y1, outline.x1, outline.y2}, screen);
        const PixelRect right = Intersect({outline.x2, outline.y1, outline.x2, outline.y2}, screen);
        for (const PixelRect& edge : {top, bottom, left, right})
            FillRect(edge, c);
    }
}

void SetWorldWindow(float x1, float y1, float x2, float y2) {
    RequireGraphics();
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (!(x1 < x2 && y1 < y2))  // equal edges, or NaN
        FailIllegalFunctionCall();
    ConsoleState& s = g_state;
    FastPath& f = g_fast_path;
    f.wx1 = x1;
    s.wy1 = y1;
    s.wx2 = x2;
    f.wy2 = y2;
    s.window_set = true;
    UpdateScale();
}

void detail::SetColorChecked(double colour) {
    g_fast_path.foreground = static_cast<Pixel>(CheckedColour(colour));
}

void DrawLine(float x1, float y1, float x2, float y2, double colour) {
    RequireGraphics();
    TickService(ServicePoint::Library);
    Line(x1, y1, x2, y2, static_cast<Pixel>(CheckedColour(colour)));
}

void DrawBox(float x1, float y1, float x2, float y2, double colour) {
    RequireGraphics();
    TickService(ServicePoint::Library);
    const auto c = static_cast<Pixel>(CheckedColour(colour));
    Line(x1, y1, x2, y1, c);
    Line(x2, y1, x2, y2, c);
    Line(x2, y2, x1, y2, c);
    Line(x1, y2, x1, y1, c);
}

void FillBox(float x1, float y1, float x2, float y2, double colour) {
    RequireGraphics();
    TickService(ServicePoint::Library);
    const auto c = static_cast<Pixel>(CheckedColour(colour));
    double px1, py1, px2, py2;
    MapToPixelCoords(x1, y1, px1, py1);
    MapToPixelCoords(x2, y2, px2, py2);
    if (!(std::isfinite(px1) && std::isfinite(py1) && std::isfinite(px2) && std::isfinite(py2)))
        return;
    const PixelRect v = ViewRect();
    const double left = std::max(std::min(px1, px2), static_cast<double>(v.x1));
    const double right = std::min(std::max(px1, px2), static_cast<double>(v.x2));
    const double top = std::max(std::min(py1, py2), static_cast<double>(v.y1));
    const double bottom = std::min(std::max(py1, py2), static_cast<double>(v.y2));
    if (left > right || top > bottom)
        return;
    FillRect(
        {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)},
        c);
}

void DrawCircle(float x, float y, float r, double colour) {
    Circle(x, y, r, colour, 0);
}

void DrawCircle(float x, float y, float r, double colour, float start) {
    Circle(x, y, r, colour, start);
}

}  // namespace console
