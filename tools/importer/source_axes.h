// Which way a source file stands: its up and front axes as its format or its own header
// says, so that a model comes in upright and facing the viewer without options.
#pragma once

#include <assimp/scene.h>

#include <string>

#include "importer/rigid_transform.h"

namespace solidar_importer {

// A signed axis of the source: axis 0, 1, 2 for x, y, z, sign +1 or -1.
struct SignedAxis {
    int axis = 1;
    int sign = 1;
};

struct SourceAxes {
    SignedAxis up{1, 1};
    SignedAxis front{2, 1};  // where the model's face points
    double unitScale = 1;    // centimetres a source unit, when the file says (FBX)
    std::string reason;      // why, for the user; empty: nothing known, +y up and +z front assumed
};

// What the file says of itself (FBX header) or what its format always means (Blender and
// Valve SMD files are z-up; Quake and Valve models look along +x). path names the format.
SourceAxes DetectAxes(const aiScene &scene, const std::string &path);

// The rotation taking up to +y and front to +z; false when the two are not perpendicular.
bool AxesRotation(const SignedAxis &up, const SignedAxis &front, Matrix4 *out);

// The front meant by an --facing choice (+z, -z, +x, -x: where the front points once up is
// +y) for a source whose up axis is up.
SignedAxis FrontOfFacing(const SignedAxis &up, const SignedAxis &facing);

std::string AxisName(const SignedAxis &axis);  // "+z", "-y"

}  // namespace solidar_importer
