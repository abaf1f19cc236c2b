#pragma once
// talviren: two charged particles sense each other only through the colours they leave on the
// screen. The program's state and routines are declared here so that tests can drive single
// steps on a state they have set up.

namespace talviren {

// One particle. The first five fields are the constants in which the two particles differ;
// the rest is the particle's state, all 0 until the program sets it.
struct Particle {
    float colour = 0;          // its own colour, the one the other particle's probes seek
    float offset_divisor = 0;  // start position: window / offset + Random * window / spread
    float spread_divisor = 0;
    float readout_column = 0;  // column of its "Interaction" readout
    float readout_colour = 0;  // colour of its "Interaction" and "Distance" readouts

    float x = 0, y = 0;      // world position of the centre
    float base_colour = 0;   // in [2, 13); the field-dot colours derive from it
    float ring_radius = 0;   // ring drawn in the particle's colour in every pass
    float erase_radius = 0;  // ring drawn in colour 0 in every pass
    float stage = 0;         // 0, 1 or 2 between steps
    float interactions = 0;
    float probe_x = 0, probe_y = 0;  // the latest probe point
    float probe_colour = 0;          // the colour read there, -1 outside the viewport
};

struct Talviren {
    // Model parameters.
    float distance_divisor = 5;
    float full_turn = 6.283185f;
    float ring_scale = 3;
    float coupling = 1;
    float window_width = 100;
    float window_height = 100;
    float arc_start_angle = 0;

    // Inputs and what is derived from them.
    float charge_1 = 0;
    float charge_2 = 0;
    float interaction_sign = 0;

    Particle particle_1{
        .colour = 14, .offset_divisor = 4, .spread_divisor = 4, .readout_column = 7, .readout_colour = 10};
    Particle particle_2{
        .colour = 15, .offset_divisor = 4, .spread_divisor = 4, .readout_column = 58, .readout_colour = 11};

    // The probe values, shared by both particles and overwritten by every probe.
    float log_draw = 0;
    float cos_draw = 0;
    float radial_term = 0;
    float probe_distance = 0;
    float probe_angle = 0;
    float probe_sin = 0;
    float probe_cos = 0;
    float probe_dx = 0;
    float probe_dy = 0;

    // Start-up and the endless loop; ends only through EndProgram.
    void run();

    // Title and the two charge prompts in the text mode.
    void ask_charges();
    // Mode 12, the bordered viewport and the world window.
    void set_up_display();
    // Seeds the generator, draws the base colours and plots both start points.
    void place_particles();
    void place(Particle& particle);
    void main_loop();
    // One pass of the main loop without the key poll: both particles step and are redrawn.
    void pass();
    void draw_rings(const Particle& particle);

    // A random point around a particle: distance and direction, in the shared probe values.
    void make_probe();
    void step_particle(Particle& particle, const Particle& other);
    void interact(Particle& particle);
};

// The program's steps, from the title to the key that ends the loop.
void Run();

}  // namespace talviren
