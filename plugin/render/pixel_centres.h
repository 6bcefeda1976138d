// Which pixels a flat fill takes: those whose centres (x + 0.5, y + 0.5) lie inside, a centre
// exactly on a left or top edge counting as inside, so that shared edges fill each pixel once.
#pragma once

namespace solidar {

// The first pixel whose centre is at or past the coordinate (ceil(v - 0.5)), for the
// coordinates the caller keeps within +-1e6: the top-left rule.
inline int FirstCentreAtOrPast(float v) {
    const float shifted = v - 0.5f;
    const int truncated = static_cast<int>(shifted);
    return truncated + (static_cast<float>(truncated) < shifted);
}

}  // namespace solidar
