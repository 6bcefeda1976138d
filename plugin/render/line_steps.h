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
    int x = x1, y = y1;
    if (ax >= ay) {
        int error = 2 * ay - ax;
        for (int n = 0; n <= ax; ++n) {
            visit(x, y);
            const bool step = error >= 0;
            y += step ? sy : 0;
            error += step ? 2 * ay - 2 * ax : 2 * ay;
            x += sx;
        }
    } else {
        int error = 2 * ax - ay;
        for (int n = 0; n <= ay; ++n) {
            visit(x, y);
            const bool step = error >= 0;
            x += step ? sx : 0;
            error += step ? 2 * ax - 2 * ay : 2 * ax;
            y += sy;
        }
    }
}

}  // namespace solidar
