// The points of a line exactly as Allegro's do_line visits them, with the visitor inlined:
// a per-pixel test costs an indirect call per point through do_line.
#pragma once

#include <cstdlib>

namespace solidar {

// Visits every point of the line from (x1, y1) to (x2, y2), both ends included, in
// do_line's order: the longer axis steps by one, the other when the error term reaches 0,
// ties going to x. Coordinates are kept within +-2^28 by the callers, so no term overflows.
template <typename Visit>
inline void StepLine(int x1, int y1, int x2, int y2, Visit visit) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int ax = std::abs(dx), ay = std::abs(dy);
    const bool alongX = ax >= ay;
    const int major = alongX ? ax : ay, minor = alongX ? ay : ax;
    // Every point moves one along the longer axis, and one along the other on a step.
    const int majorX = alongX ? sx : 0, majorY = alongX ? 0 : sy;
    const int minorX = alongX ? 0 : sx, minorY = alongX ? sy : 0;
    int x = x1, y = y1;
    int error = 2 * minor - major;
    for (int n = 0; n <= major; ++n) {
        visit(x, y);
        const bool step = error >= 0;
        x += majorX + (step ? minorX : 0);
        y += majorY + (step ? minorY : 0);
        error += step ? 2 * minor - 2 * major : 2 * minor;
    }
}

}  // namespace solidar
