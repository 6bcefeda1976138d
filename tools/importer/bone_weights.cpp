/*
 * Reduces a vertex's float weights to at most four joints in whole percents, by the
 * largest-remainder method. Duplicates are joined before sorting, so a joint split over several
 * entries competes with its full weight.
 */
#include "importer/bone_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace solidar_importer {

int SetVertexWeights(std::vector<JointWeight> weights, solidar_authoring::Ms3dVertex &vertex) {
    std::vector<JointWeight> joined;
    for (const JointWeight &w : weights) {
        if (!(w.weight > 0) || !std::isfinite(w.weight)) continue;
        auto same = std::find_if(joined.begin(), joined.end(), [&](const JointWeight &j) { return j.joint == w.joint; });
        if (same == joined.end())
            joined.push_back(w);
        else
            same->weight += w.weight;
    }
    std::stable_sort(joined.begin(), joined.end(),
                     [](const JointWeight &a, const JointWeight &b) { return a.weight > b.weight; });
    const int dropped = std::max(int(joined.size()) - 4, 0);
    if (joined.size() > 4) joined.resize(4);

    // Total of the kept weights only, so the dropped share spreads over them in proportion.
    double total = 0;
    for (const JointWeight &w : joined) total += w.weight;
    int percents[4] = {0, 0, 0, 0}, given = 0;
    double remainders[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < joined.size(); ++k) {
        const double exact = 100.0 * joined[k].weight / total;
        percents[k] = int(std::floor(exact));
        remainders[k] = exact - percents[k];
        given += percents[k];
    }
    // Three equal weights give 33 each, 99 in all; the spare point goes to the first, for 34, 33,
    // 33. A remainder of -1 keeps a joint from a second point.
    for (; given < 100 && !joined.empty(); ++given) {
        size_t best = 0;
        for (size_t k = 1; k < joined.size(); ++k)
            if (remainders[k] > remainders[best]) best = k;
        ++percents[best];
        remainders[best] = -1;
    }

    vertex.boneIndex = -1;
    for (int8_t &joint : vertex.joints) joint = -1;
    for (uint8_t &weight : vertex.weights) weight = 0;
    int place = 0;
    for (size_t k = 0; k < joined.size(); ++k) {
        if (percents[k] == 0) continue;
        if (place == 0)
            vertex.boneIndex = int8_t(joined[k].joint);
        else
            vertex.joints[place - 1] = int8_t(joined[k].joint);
        // Only three weights are stored; the fourth joint's is what they lack of 100.
        if (place < 3) vertex.weights[place] = uint8_t(percents[k]);
        ++place;
    }
    return dropped;
}

}  // namespace solidar_importer
