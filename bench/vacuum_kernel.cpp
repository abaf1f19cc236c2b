// The vacuum pictures' kernels as a process of their own, to time against the programs' whole
// headless runs (the loader, the library and the run's start included):
//   vacuum_kernel pelloran      against  pelloran --headless --keys '{polls:3999}x'
//   vacuum_kernel quensari N    against  quensari --headless --keys 'N{Enter}x'
// It prints the sum of the values it computed, so that none of the work can be left out.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "vacuum_kernels.h"

int main(int argc, char** argv) {
    std::vector<float> values;
    values.reserve(5001);
    const std::string_view which = argc > 1 ? argv[1] : "";
    if (which == "pelloran" && argc == 2)
        suite_bench::PelloranKernel(values);
    else if (which == "quensari" && argc == 3)
        suite_bench::QuensariKernel(std::strtof(argv[2], nullptr), values);
    else {
        std::fprintf(stderr, "usage: vacuum_kernel pelloran | quensari N\n");
        return 2;
    }
    double sum = 0;
    for (const float value : values)
        sum += value;
    std::printf("%zu values, sum %.9g\n", values.size(), sum);
    return 0;
}
