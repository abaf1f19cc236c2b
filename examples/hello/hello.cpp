// hello: a small program on the console. It asks for a number of rings in the text mode,
// draws them and a curve in mode 12, and ends on a key.
#include <console/graphics.h>
#include <console/numeric.h>
#include <console/program.h>
#include <console/text.h>

namespace {

using namespace console;

void Run() {
    PrintText("", LineEnd::NewLine);
    PrintText("    Rings and a curve", LineEnd::NewLine);
    PrintText("", LineEnd::NewLine);
    float rings = InputNumber(" How many rings, 1 to 40 (Enter: 12)  n=");
    if (rings < 1 || rings > 40)
        rings = 12;

    // 640x480 in 16 colours; a viewport with a yellow border, world units with y up.
    SetScreenMode(12);
    SetViewport(1, 1, 638, 462, 0, 14);
    SetWorldWindow(-4, -3, 4, 3);
    Randomize(SecondsSinceMidnight());

    for (float ring = 1; ring <= rings; ring = ToSingle(ring + 1.0)) {
        const float radius = ToSingle(2.9 * ring / rings);
        DrawCircle(0, 0, radius, 1 + Floor(Random() * 15));
    }
    // A Lissajous figure, point by point in white.
    SetColor(15);
    for (float t = 0; t < 6.283185f; t = ToSingle(t + 0.0005)) {
        PlotPoint(ToSingle(3.8 * Sin(3 * t)), ToSingle(2.8 * Sin(2 * t)));
    }

    LocateCursor(30, 33);
    SetColor(11);
    PrintText("Press any key", LineEnd::Stay);
    while (PollKey().empty()) {
    }
    EndProgram();
}

}  // namespace

int main(int argc, char** argv) {
    return console::RunProgram(argc, argv, "hello", Run);
}
