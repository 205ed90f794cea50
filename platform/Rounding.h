#pragma once

#include <cmath>
#include <cstdint>

namespace moye {

// Every conversion of a real number to a whole number rounds to the nearest whole number,
// halves to the even neighbour (independent of the floating-point environment).
inline std::int64_t roundHalfEven(double x) {
    const double floor = std::floor(x);
    const double rest = x - floor;
    auto whole = static_cast<std::int64_t>(floor);
    if (rest > 0.5 || (rest == 0.5 && (whole % 2 != 0)))
        ++whole;
    return whole;
}

inline int roundToInt(double x) {
    return static_cast<int>(roundHalfEven(x));
}

}  // namespace moye
