#pragma once
// Progress counters that only ever grow: a coin balance or a level number at
// the top of the int range stays there instead of wrapping to a negative
// number, which would send progress backwards.
#include <limits>

inline int saturatingAdd(int value, int more) {
    constexpr long long kMax = std::numeric_limits<int>::max();
    constexpr long long kMin = std::numeric_limits<int>::min();
    const long long sum = static_cast<long long>(value) + more;
    return static_cast<int>(sum > kMax ? kMax : sum < kMin ? kMin : sum);
}
