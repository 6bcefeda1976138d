/*
 * Works out which source axes point up and forward, and builds the rotation that stands the model
 * upright. DetectAxes prefers the scene's metadata, then the table keyed by file extension, then
 * the defaults of SourceAxes. FrontOfFacing runs the rotation of AxesRotation backwards, to turn a
 * facing wanted after the rotation into a source axis.
 */
#include "importer/source_axes.h"

#include <cmath>
#include <cstring>

#include "model/names.h"

namespace solidar_importer {

namespace {

Vector3 Unit(const SignedAxis &a) {
    Vector3 v(0, 0, 0);
    v[static_cast<unsigned>(a.axis)] = a.sign;
    return v;
}

// The 0.5 threshold absorbs rounding in a vector that lies along one axis; a vector with no
// component above it gives the default, +y.
SignedAxis AxisOf(const Vector3 &v) {
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(v[static_cast<unsigned>(axis)]) > 0.5) return {axis, v[static_cast<unsigned>(axis)] > 0 ? 1 : -1};
    return {};
}

// The front a source of that up axis most likely has when nothing says: +z for a y-up
// source, -y for a z-up one (a modeller's front view looks along +y).
SignedAxis DefaultFront(const SignedAxis &up) {
    // Up +z gives front -y and up -z gives +y, so the side axis up x front is +x in both cases.
    if (up.axis == 2) return {1, -up.sign};
    return {2, 1};
}

// Leaves out untouched unless both keys hold an axis of 0 to 2 and a sign of +1 or -1.
bool MetadataAxis(const aiMetadata &metadata, const char *axisKey, const char *signKey, SignedAxis *out) {
    int32_t axis = -1, sign = 0;
    if (!metadata.Get(axisKey, axis) || !metadata.Get(signKey, sign)) return false;
    if (axis < 0 || axis > 2 || (sign != 1 && sign != -1)) return false;
    *out = {axis, sign};
    return true;
}

struct FormatAxes {
    const char *extension;
    SignedAxis up, front;
    const char *reason;
};

// assimp stands Quake and Doom models upright itself but keeps their front on +x.
const FormatAxes Formats[] = {
    {".blend", {2, 1}, {1, -1}, "Blender files are z-up with the front toward -y"},
    {".smd", {2, 1}, {0, 1}, "Valve SMD files are z-up with the front toward +x"},
    {".md2", {1, 1}, {0, 1}, "Quake II models look along +x"},
    {".md5mesh", {1, 1}, {0, 1}, "Doom 3 models look along +x"},
    {".iqm", {1, 1}, {0, 1}, "Inter-Quake models look along +x"},
};

}  // namespace

bool AxesRotation(const SignedAxis &up, const SignedAxis &front, Matrix4 *out) {
    if (up.axis == front.axis) return false;
    // Up x front, in this order, keeps the result a rotation and not a mirror: +y x +z = +x. As
    // rows, the three axes send up to +y and front to +z.
    Vector3 u = Unit(up), f = Unit(front), s = u ^ f;
    Matrix4 m;
    for (unsigned c = 0; c < 3; ++c) {
        m[0][c] = s[c];
        m[1][c] = u[c];
        m[2][c] = f[c];
    }
    *out = m;
    return true;
}

SignedAxis FrontOfFacing(const SignedAxis &up, const SignedAxis &facing) {
    Matrix4 canonical;
    // Cannot fail, as DefaultFront never returns the up axis. For up +z, facing +z gives -y and
    // facing +x gives +x.
    AxesRotation(up, DefaultFront(up), &canonical);
    Vector3 wanted = Unit(facing), front(0, 0, 0);
    for (unsigned r = 0; r < 3; ++r)  // the transpose undoes the rotation
        for (unsigned c = 0; c < 3; ++c) front[r] += canonical[c][r] * wanted[c];
    return AxisOf(front);
}

std::string AxisName(const SignedAxis &axis) {
    return std::string(axis.sign > 0 ? "+" : "-") + static_cast<char>('x' + axis.axis);
}

SourceAxes DetectAxes(const aiScene &scene, const std::string &path) {
    SourceAxes axes;
    if (scene.mMetaData) {
        SignedAxis up, front;
        if (MetadataAxis(*scene.mMetaData, "UpAxis", "UpAxisSign", &up) &&
            MetadataAxis(*scene.mMetaData, "FrontAxis", "FrontAxisSign", &front) && up.axis != front.axis) {
            axes.up = up;
            axes.front = front;
            axes.reason = "the file says " + AxisName(up) + " is up and " + AxisName(front) + " the front";
        }
        double unit = 0;
        float unitFloat = 0;
        // Get fails when the stored type differs, hence the second try as float. The scale is kept
        // even if the axes come from the table.
        if (scene.mMetaData->Get("UnitScaleFactor", unit) && std::isfinite(unit) && unit > 0) axes.unitScale = unit;
        else if (scene.mMetaData->Get("UnitScaleFactor", unitFloat) && std::isfinite(unitFloat) && unitFloat > 0)
            axes.unitScale = unitFloat;
    }
    if (!axes.reason.empty()) return axes;
    for (const FormatAxes &format : Formats) {
        if (!solidar::HasExtension(path.c_str(), format.extension)) continue;
        axes.up = format.up;
        axes.front = format.front;
        axes.reason = format.reason;
    }
    return axes;
}

}  // namespace solidar_importer
