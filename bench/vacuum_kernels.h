#pragma once
// The kernels of the two vacuum-quantum pictures: the same loops as the programs, with the same
// cosines and single-precision roundings, into a plain array and without a console call.
#include <cmath>
#include <vector>

namespace suite_bench {

inline float CosineSum(float phase, float count) {
    float sum = 0, harmonic = 0;
    for (float k = 1; k <= count; k = static_cast<float>(k + 1.0)) {
        harmonic = static_cast<float>(harmonic + 1.0);
        sum = static_cast<float>(std::cos(static_cast<double>(harmonic) * phase) + sum);
    }
    return sum;
}

inline void QuensariKernel(float q, std::vector<float>& deflections) {
    deflections.clear();
    const float right = 3.141926f, step = 0.0031415925f, inverse_pi = 0.3183099f;
    float phase = static_cast<float>(1.570963f * 10.0), x = 0;
    do {
        phase = static_cast<float>(static_cast<double>(phase) + step);
        const float scaled = static_cast<float>(static_cast<double>(CosineSum(phase, q)) * 3 / q);
        deflections.push_back(static_cast<float>(-static_cast<double>(inverse_pi) * scaled));
        x = static_cast<float>(phase / 10.0);
    } while (x < right);
}

inline void PelloranKernel(std::vector<float>& heights) {
    heights.clear();
    const float step = 0.0031415925f, inverse_pi = 0.3183099f;
    float phase = static_cast<float>(static_cast<float>(-static_cast<double>(step) * 100) * 10.0);
    for (int column = 0; column < 4000; ++column) {
        phase = static_cast<float>(static_cast<double>(phase) + step);
        heights.push_back(static_cast<float>(inverse_pi * (0.5 + CosineSum(phase, 100))));
    }
}

}  // namespace suite_bench
