// talviren: two charged particles throw random probes around themselves and read the screen
// there. A probe that finds the other particle's colour makes the particle step along the
// probe direction, away for like charges and towards for unlike ones; any other probe leaves a
// field dot and advances the particle's pulsing ring. The screen is the model's state.
#include "talviren.h"

#include <console/graphics.h>
#include <console/numeric.h>
#include <console/text.h>

namespace talviren {

using namespace console;

void Talviren::run() {
    ask_charges();
    set_up_display();
    place_particles();
    main_loop();
}

void Talviren::ask_charges() {
    ClearScreen();
    PrintText("", LineEnd::NewLine);
    PrintText("", LineEnd::NewLine);
    PrintText("Interactions of particles trough fields", LineEnd::NewLine);
    PrintText("", LineEnd::NewLine);
    PrintText("", LineEnd::NewLine);
    charge_1 = InputNumber("Input sign of chardg first particles, 1 or -1   q1=");
    PrintText("", LineEnd::NewLine);
    charge_2 = InputNumber("Input sign of chardg second particles, 1 or -1  q2=");
    interaction_sign = ToSingle(static_cast<double>(charge_1) * charge_2 * coupling);
}

void Talviren::set_up_display() {
    ClearScreen();
    SetScreenMode(12);
    particle_1.ring_radius = 14;
    // Particle 1's first ring radius doubles as the border colour.
    SetViewport(1, 50, 635, 475, 0, particle_1.ring_radius);
    SetWorldWindow(0, 0, window_width, window_height);
    // With a viewport set this blanks only the viewport; the border stays.
    ClearScreen();
}

void Talviren::place_particles() {
    Randomize(SecondsSinceMidnight());
    particle_1.base_colour = ToSingle(Random() * 11.0 + 2);
    particle_2.base_colour = ToSingle(Random() * 11.0 + 2);
    place(particle_1);
    place(particle_2);
}

// The start position, then the start point in the particle's own colour.
void Talviren::place(Particle& particle) {
    particle.x = ToSingle(static_cast<double>(window_width) / particle.offset_divisor +
                          static_cast<double>(Random()) * window_width / particle.spread_divisor);
    particle.y = ToSingle(static_cast<double>(window_height) / particle.offset_divisor +
                          static_cast<double>(Random()) * window_height / particle.spread_divisor);
    SetColor(particle.colour);
    PlotPoint(particle.x, particle.y);
}

void Talviren::main_loop() {
    for (;;) {
        pass();
        if (!PollKey().empty())
            EndProgram();
    }
}

void Talviren::pass() {
    step_particle(particle_1, particle_2);
    draw_rings(particle_1);
    step_particle(particle_2, particle_1);
    draw_rings(particle_2);
}

// The ring in the particle's colour, and the ring of the stage before blanked.
void Talviren::draw_rings(const Particle& particle) {
    SetColor(particle.colour);
    DrawCircle(particle.x, particle.y, particle.ring_radius, -1);
    DrawCircle(particle.x, particle.y, particle.erase_radius, 0, arc_start_angle);
}

// Box-Muller with e^9 in place of 2 pi as the factor of the second draw: the distance is 20
// times the absolute value of a near-normal deviate. The small addend keeps the logarithm
// defined for a draw of 0. The sine belongs to x, so an angle of 0 points up the screen.
void Talviren::make_probe() {
    log_draw = Random();
    cos_draw = Random();
    radial_term = ToSingle(2.0 * Abs(Log(log_draw + 1e-15)));
    probe_distance =
        ToSingle(Abs(Pow(radial_term, 0.5) * Cos(Exp(9) * cos_draw) * window_width) / distance_divisor);
    probe_angle = ToSingle(static_cast<double>(Random()) * full_turn);
    probe_sin = ToSingle(Sin(probe_angle));
    probe_cos = ToSingle(Cos(probe_angle));
    probe_dx = ToSingle(static_cast<double>(probe_distance) * probe_sin);
    probe_dy = ToSingle(static_cast<double>(probe_distance) * probe_cos);
}

void Talviren::step_particle(Particle& particle, const Particle& other) {
    make_probe();
    particle.probe_x = ToSingle(static_cast<double>(particle.x) + probe_dx);
    particle.probe_y = ToSingle(static_cast<double>(particle.y) + probe_dy);
    particle.probe_colour = static_cast<float>(ReadPoint(particle.probe_x, particle.probe_y));
    if (particle.probe_colour == other.colour) {
        interact(particle);
        return;
    }
    particle.stage = ToSingle(particle.stage + 1.0);
    // Each stage's erase radius is the ring radius of the stage before.
    if (particle.stage == 1) {
        SetColor(particle.base_colour);
        particle.ring_radius = ToSingle(0.1 * ring_scale);
        particle.erase_radius = ToSingle(0.3 * ring_scale);
    }
    if (particle.stage == 2) {
        SetColor(particle.base_colour + 1.0);
        particle.ring_radius = ToSingle(0.2 * ring_scale);
        particle.erase_radius = ToSingle(0.1 * ring_scale);
    }
    if (particle.stage == 3) {
        SetColor(particle.base_colour - 1.0);
        particle.stage = 0;
        particle.ring_radius = ToSingle(0.3 * ring_scale);
        particle.erase_radius = ToSingle(0.2 * ring_scale);
    }
    PlotPoint(particle.probe_x, particle.probe_y);
}

// The probe found the other particle: readouts, the rings blanked, and one step of
// interaction_sign along the probe direction, backwards (away from the other for like charges).
void Talviren::interact(Particle& particle) {
    if (particle.interactions == 0) {
        LocateCursor(1, 29);
        SetColor(12);
        PrintText("Initial distance", LineEnd::Stay);
        PrintNumber(ToSingle(Floor(probe_distance)), LineEnd::NewLine);
    }
    particle.interactions = ToSingle(particle.interactions + 1.0);
    LocateCursor(2, particle.readout_column);
    SetColor(particle.readout_colour);
    PrintText("Interaction", LineEnd::Stay);
    PrintNumber(particle.interactions, LineEnd::NewLine);
    LocateCursor(3, 33);
    SetColor(particle.readout_colour);
    PrintText("Distance", LineEnd::Stay);
    PrintNumber(ToSingle(Floor(probe_distance)), LineEnd::NewLine);
    DrawCircle(particle.x, particle.y, particle.ring_radius, 0, arc_start_angle);
    DrawCircle(particle.x, particle.y, particle.erase_radius, 0, arc_start_angle);
    particle.x = ToSingle(particle.x - static_cast<double>(interaction_sign) * probe_sin);
    particle.y = ToSingle(particle.y - static_cast<double>(interaction_sign) * probe_cos);
}

void Run() {
    Talviren program;
    program.run();
}

}  // namespace talviren
