#include "solidar/model_report.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "authoring/fixed_view.h"
#include "formats/esq_format.h"
#include "math/matrix3x4.h"
#include "model/names.h"
#include "state/global_settings.h"

namespace {

namespace au = solidar_authoring;
using solidar::Vector3;

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// v to that many decimals, as the nearest double of the decimal (so JSON prints it short).
double Round(double v, int decimals = 2) {
    double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale + 0.0;  // + 0.0: no negative zero
}

// The model's base orientation, the one it is drawn in at loop 0.
solidar::Matrix3x4 BaseRotation(const solidar::G3DObject &model) {
    solidar::Matrix3x4 rotation;
    solidar::MatrixRotationXYZ(rotation, model.orientation);
    return rotation;
}

}  // namespace

nlohmann::json MeasureModel(const solidar::G3DObject &model) {
    const solidar::Matrix3x4 rotation = BaseRotation(model);
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    double worldTop = 0, worldBottom = 0, rowTop = 1e30, rowBottom = -1e30;
    bool any = false;
    for (int v = 0; v < model.vertexCount; ++v) {
        const Vector3 &p = model.posedVertices[v];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        Vector3 world;
        solidar::MatrixTransformPoint(rotation, p, world);
        // y grows downwards: the top is the most negative y
        worldTop = any ? std::max(worldTop, -double(world.y)) : -double(world.y);
        worldBottom = any ? std::min(worldBottom, -double(world.y)) : -double(world.y);
        double depth = au::FixedViewDistance + world.z;
        if (depth > 0.1) {
            double row = world.y / depth * (au::ReferenceScreenHeight / 2) + au::ReferenceScreenHeight / 2;
            rowTop = std::min(rowTop, row);
            rowBottom = std::max(rowBottom, row);
        }
        any = true;
    }
    nlohmann::json out = nlohmann::json::object();
    if (!any) return out;
    out["bounds"] = {{"min", {Round(lo.x, 4), Round(lo.y, 4), Round(lo.z, 4)}},
                     {"max", {Round(hi.x, 4), Round(hi.y, 4), Round(hi.z, 4)}}};
    // Above its origin (which the engine puts at the character's feet) and below it.
    out["above"] = Round(worldTop, 4);
    out["below"] = Round(-worldBottom, 4);
    out["fixedView"] = {{"screen", {au::ReferenceScreenWidth, au::ReferenceScreenHeight}},
                        {"height", Round(rowBottom - rowTop)},
                        {"top", Round(rowTop)},
                        {"bottom", Round(rowBottom)}};
    // With rotation 0 a point h above the floor is drawn h / cameraHeight pixels tall per
    // row its feet stand below the middle row, whatever the field of view.
    double cameraHeight = solidar::GlobalSettingsRecord{}.cameraHeight;
    double perRow = worldTop / cameraHeight;
    out["camera"] = {{"cameraHeight", cameraHeight},
                     {"heightPerRowBelowMiddle", Round(perRow, 4)},
                     {"heightAtBottomRow", Round(perRow * au::ReferenceScreenHeight / 2)}};
    // The side turned to the viewer in loop 0: the model axis the base rotation takes to -z.
    const char *axes[3] = {"x", "y", "z"};
    int best = 0;
    double value = 0;
    for (int a = 0; a < 3; ++a) {
        double toViewer = -rotation.m[8 + a];  // row 2 of the rotation, negated
        if (std::fabs(toViewer) > std::fabs(value)) best = a, value = toViewer;
    }
    out["faces"] = std::string(value > 0 ? "+" : "-") + axes[best];
    return out;
}

nlohmann::json TextureWarnings(const solidar::ModelDescription &description) {
    nlohmann::json warnings = nlohmann::json::array();
    for (size_t m = 0; m < description.textures.size(); ++m) {
        const solidar::TextureDescription &texture = description.textures[m];
        if (!texture.name.empty() && !texture.refusal.empty())
            warnings.push_back("material " + std::to_string(m) + ": texture " + Quoted(texture.name) + " not loaded from " +
                               texture.path + " (missing or unreadable): the material is drawn untextured");
    }
    return warnings;
}

nlohmann::json ModelWarnings(const solidar::G3DObject &model, const solidar::ModelDescription &description,
                             const nlohmann::json &measured) {
    nlohmann::json warnings = TextureWarnings(description);
    if (model.jointCount > 0) {
        long bound = 0;
        for (int j = 0; j < model.jointCount; ++j) bound += model.joints[j].vertexCount;
        if (bound < model.vertexCount)
            warnings.push_back(std::to_string(model.vertexCount - bound) +
                               " vertices are bound to no joint: no animation moves them");
    }
    if (measured.contains("fixedView") && measured["fixedView"]["top"].get<double>() < 0)
        warnings.push_back("the fixed view draws the model " + measured["fixedView"]["height"].dump() +
                           " pixels tall on a 320x200 screen and cuts off its top: it shows 100 pixels above the feet "
                           "(give the character a smaller Scale)");
    if (measured.contains("below")) {
        double above = measured["above"].get<double>(), below = measured["below"].get<double>();
        if (below > 0.01 * std::max(above, 1e-9))
            warnings.push_back("the model reaches " + measured["below"].dump() +
                               " units below its origin: it is drawn sunk into the floor by that much "
                               "(solidar import stands models on their origin)");
        else if (-below > 0.01 * std::max(above, 1e-9))
            warnings.push_back("the model's lowest point is " + std::to_string(-below) +
                               " units above its origin: it is drawn floating by that much");
    }
    return warnings;
}

nlohmann::json AnimationWarnings(solidar::G3DObject &model, const solidar::ModelDescription &description,
                                 const std::string &file) {
    nlohmann::json warnings = nlohmann::json::array();
    std::vector<std::string> names;
    int frames = 1;
    bool namesKnown = false;
    if (solidar::HasExtension(file.c_str(), ".ms3d")) {
        solidar::ModelDescription animationDescription;
        if (solidar::G3DObject::DescribeModel(file.c_str(), &animationDescription) == 1) {
            names = animationDescription.jointNames;
            namesKnown = true;
            frames = std::max(1, animationDescription.animationFrames);
        }
    } else if (solidar::HasExtension(file.c_str(), ".esq")) {
        constexpr size_t magic = sizeof solidar::EsqMagic - 1;
        std::ifstream in(file, std::ios::binary);
        unsigned char header[magic + 2] = {};
        if (in.read(reinterpret_cast<char *>(header), sizeof header) && std::equal(header, header + magic, solidar::EsqMagic))
            names.resize(header[magic] | header[magic + 1] << 8);  // the count only: ESQ joints have no names
    }
    solidar::errorMessage[0] = 0;
    if (model.LoadAnimation(0, 0, frames - 1, file.c_str()) == 0) {
        warnings.push_back(std::string("the plugin refuses the animation: ") + solidar::errorMessage);
        if (names.empty()) return warnings;
    }
    if (static_cast<int>(names.size()) != model.jointCount)
        warnings.push_back(Quoted(file) + " has " + std::to_string(names.size()) + " joints and the model " +
                           std::to_string(model.jointCount) + ": its keys are read for the model's joints in order");
    for (size_t j = 0; namesKnown && j < names.size() && j < description.jointNames.size(); ++j) {
        if (solidar::LowerAscii(names[j].c_str()) != solidar::LowerAscii(description.jointNames[j].c_str())) {
            warnings.push_back("joint " + std::to_string(j) + " is " + Quoted(description.jointNames[j]) +
                               " in the model and " + Quoted(names[j]) +
                               " in the animation: keys are matched by position, so it moves the wrong joint");
            break;
        }
    }
    return warnings;
}
