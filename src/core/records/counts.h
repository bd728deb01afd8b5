#pragma once

#include <QtGlobal>
#include <algorithm>
#include <limits>

namespace orvell {

// Unread and mention counters come from the service and from events. Each one is held to
// 0..kMaxCount, and every total of them stops at the largest int, so that no crafted value
// can overflow a sum.
inline constexpr int kMaxCount = 1'000'000;

constexpr int clampCount(qint64 count)
{
    return static_cast<int>(std::clamp<qint64>(count, 0, kMaxCount));
}

// One more, never beyond kMaxCount.
constexpr int countUp(int count)
{
    return clampCount(qint64(count) + 1);
}

// A total that saturates instead of overflowing.
constexpr int addCounts(int total, int count)
{
    return static_cast<int>(
        std::clamp<qint64>(qint64(total) + count, 0, std::numeric_limits<int>::max()));
}

} // namespace orvell
