// The points of a line exactly as Allegro's do_line visits them, with the visitor inlined:
// a per-pixel test costs an indirect call per point through do_line.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace solidar {

// Visits the points of the line from (x1, y1) to (x2, y2), both ends included, in do_line's
// order (the longer axis steps by one, the other when the error term reaches 0, ties going
// to x), but only those whose coordinate along the longer axis (x when the axes tie) lies
// in [left, right) or [top, bottom): the others are not stepped through, so a line reaching
// far past the screen costs only its part across it. The state at the first point visited
// comes in closed form: after n points the shorter axis has stepped
// floor((2 * minor * n - major) / (2 * major)) + 1 times. Coordinates are kept within
// +-2^28 by the callers, so no term overflows.
template <typename Visit>
inline void StepLineWithin(int x1, int y1, int x2, int y2, int left, int top, int right, int bottom, Visit visit) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int ax = std::abs(dx), ay = std::abs(dy);
    const bool alongX = ax >= ay;
    const int major = alongX ? ax : ay, minor = alongX ? ay : ax;
    // Every point moves one along the longer axis, and one along the other on a step.
    const int majorX = alongX ? sx : 0, majorY = alongX ? 0 : sy;
    const int minorX = alongX ? 0 : sx, minorY = alongX ? sy : 0;
    const int64_t start = alongX ? x1 : y1, low = alongX ? left : top, high = alongX ? right : bottom;
    const bool rising = (alongX ? sx : sy) > 0;
    const int64_t first = std::max<int64_t>(0, rising ? low - start : start - high + 1);
    const int64_t last = std::min<int64_t>(major, rising ? high - 1 - start : start - low);
    if (first > last) return;
    const int64_t numerator = 2 * int64_t(minor) * first - major, denominator = 2 * int64_t(major);
    const int64_t steps = first == 0 ? 0  // major is 0 only then
                                     : numerator / denominator - (numerator % denominator < 0 ? 1 : 0) + 1;
    int x = int(x1 + majorX * first + minorX * steps), y = int(y1 + majorY * first + minorY * steps);
    int error = int(2 * int64_t(minor) * (first + 1) - major - 2 * int64_t(major) * steps);
    for (int64_t n = first; n <= last; ++n) {
        visit(x, y);
        const bool step = error >= 0;
        x += majorX + (step ? minorX : 0);
        y += majorY + (step ? minorY : 0);
        error += step ? 2 * minor - 2 * major : 2 * minor;
    }
}

// Every point of the line, as StepLineWithin visits them, without its clipping: for lines
// known to lie on the screen.
template <typename Visit>
inline void StepLine(int x1, int y1, int x2, int y2, Visit visit) {
    const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    const int ax = std::abs(x2 - x1), ay = std::abs(y2 - y1);
    int x = x1, y = y1;
    if (ax >= ay) {
        for (int n = 0, error = 2 * ay - ax; n <= ax; ++n) {
            visit(x, y);
            x += sx;
            if (error >= 0) {
                y += sy;
                error -= 2 * ax;
            }
            error += 2 * ay;
        }
    } else {
        for (int n = 0, error = 2 * ax - ay; n <= ay; ++n) {
            visit(x, y);
            y += sy;
            if (error >= 0) {
                x += sx;
                error -= 2 * ay;
            }
            error += 2 * ax;
        }
    }
}

}  // namespace solidar
