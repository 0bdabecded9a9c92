#pragma once

#include <chrono>
#include <optional>

// One answer of the scale as the monitors hand it to the stabiliser: the weight it gives in
// kilograms (0 and below included: an empty scale is an answer too), or none when the frame
// carries the scale's motion mark (Toledo's "I", a Urano printer line without "*") or no whole
// frame came; and when it was read.
struct LeituraPeso {
    std::optional<double> peso;
    std::chrono::steady_clock::time_point instante = std::chrono::steady_clock::now();

    bool movendo() const { return !peso.has_value(); }
};
