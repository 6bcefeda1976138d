// A vertex's bone weights as an MS3D vertex holds them: its own joint and up to three more,
// in whole percents that sum to 100.
#pragma once

#include <vector>

#include "authoring/authoring.h"

namespace solidar_importer {

struct JointWeight {
    int joint;  // 0 to 127
    float weight;
};

// Joins the weights of one joint, leaves out those not above 0 (or not numbers), keeps the
// four largest (the earlier of equal ones) and rounds them to percents summing to 100, the
// largest remainders taking the spare points; a weight that rounds to 0 is left out. The
// largest becomes vertex.boneIndex (-1 when none is left), the others its joints in
// decreasing order. Returns how many weights beyond the four were left out.
int SetVertexWeights(std::vector<JointWeight> weights, solidar_authoring::Ms3dVertex &vertex);

}  // namespace solidar_importer
