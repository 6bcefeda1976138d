// How a vertex of an MS3D file with vertex extras is bound: its own joint (in the vertex
// record) and three more, with whole-percent weights for the first three and the rest of
// 100 for the fourth.
//
// - All three stored weights 0: the vertex follows its own joint alone, as in a file without
//   the extras (older writers leave the weights zero).
// - A place naming no joint (-1; for the vertex's own joint, any number that is not a
//   joint's) is left out with its weight. Two places naming one joint add their weights.
// - The rest: one joint with a weight above 0 makes a rigid vertex of it; more are blended,
//   their weights divided by their sum; none at all, an unbound vertex.
// - Damaged: stored weights summing to more than 100 (a negative fourth weight), one of the
//   three further places naming neither -1 nor a joint, or a vertex that names a joint but
//   gives its joints no weight at all.
#pragma once

#include <cstdint>

#include "model/g3d_object.h"

namespace solidar {

enum class VertexBinding { Unbound, Rigid, Blended, Damaged };

// joint: the joint of a Rigid vertex; blend (its vertex field left alone): the joints and
// weights of a Blended one.
VertexBinding BindVertex(int32_t ownJoint, const int8_t (&joints)[3], const uint8_t (&weights)[3],
                         int32_t jointCount, int32_t &joint, WeightedVertex &blend);

}  // namespace solidar
