#include "solidar/model_report.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>

#include "authoring/fixed_view.h"
#include "formats/esq_format.h"
#include "math/matrix3x4.h"
#include "model/clip_table.h"
#include "model/names.h"
#include "state/global_settings.h"

namespace {

namespace au = solidar_authoring;
using solidar::Vector3;

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// v to that many decimals, as the nearest double of the decimal (so JSON prints it short).
double Round(double v, int decimals = 2) {
    // With 4 decimals 12.345678 becomes 12.3457. With 2 decimals -0.001 rounds to negative zero,
    // and adding 0.0 turns that into plain 0.
    double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale + 0.0;  // + 0.0: no negative zero
}

// The model's base orientation, the one it is drawn in at loop 0.
solidar::Matrix3x4 BaseRotation(const solidar::G3DObject &model) {
    solidar::Matrix3x4 rotation;
    solidar::MatrixRotationXYZ(rotation, model.orientation);
    return rotation;
}

// The largest Scale at which the fixed view shows the measured model whole.
std::string FittingScale(const nlohmann::json &measured) { return measured["fixedView"]["fitScale"].dump(); }

}  // namespace

nlohmann::json MeasureModel(const solidar::G3DObject &model) {
    const solidar::Matrix3x4 rotation = BaseRotation(model);
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    double worldTop = 0, worldBottom = 0, rowTop = 1e30, rowBottom = -1e30, across = 0;
    // The largest scale at which every vertex projects onto the screen: at scale s a point
    // up units above the origin and z behind it is within the top row while
    // s up <= FixedViewDistance + s z, and likewise below and to the sides (the view
    // spreads x over half the screen's width as it spreads y over half its height).
    double fitScale = 1e30;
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
        for (double reach : {-double(world.y), double(world.y), std::fabs(double(world.x))})
            if (reach - world.z > 0) fitScale = std::min(fitScale, au::FixedViewDistance / (reach - world.z));
        double depth = au::FixedViewDistance + world.z;
        if (depth > 0.1) {
            double row = world.y / depth * (au::ReferenceScreenHeight / 2) + au::ReferenceScreenHeight / 2;
            rowTop = std::min(rowTop, row);
            rowBottom = std::max(rowBottom, row);
            across = std::max(across, std::fabs(double(world.x)) / depth);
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
    // Across, the widest the model can reach from its centre line both ways: today's screen
    // gives x as many pixels a unit as its width has, square pixels as many as its height.
    out["fixedView"] = {{"screen", {au::ReferenceScreenWidth, au::ReferenceScreenHeight}},
                        {"height", Round(rowBottom - rowTop)},
                        {"width", Round(across * au::ReferenceScreenWidth)},
                        {"squarePixelsWidth", Round(across * au::ReferenceScreenHeight)},
                        {"top", Round(rowTop)},
                        {"bottom", Round(rowBottom)},
                        {"fitScale", Round(std::floor(std::min(fitScale, 1e6) * 100 + 1e-4) / 100)}};  // down, but not for float noise
    // With rotation 0 a point h above the floor is drawn h / cameraHeight pixels tall per
    // row its feet stand below the middle row, whatever the field of view.
    double cameraHeight = solidar::GlobalSettingsRecord{}.cameraHeight;
    double perRow = worldTop / cameraHeight;
    out["camera"] = {{"cameraHeight", cameraHeight},
                     {"heightPerRowBelowMiddle", Round(perRow, 4)},
                     {"heightAtBottomRow", Round(perRow * au::ReferenceScreenHeight / 2)}};
    // The model axis the base rotation turns toward the viewer in loop 0.
    const char *axes[3] = {"x", "y", "z"};
    int best = 0;
    double value = 0;
    for (int a = 0; a < 3; ++a) {
        double toViewer = -rotation.m[8 + a];  // row 2 of the rotation, negated
        if (std::fabs(toViewer) > std::fabs(value)) best = a, value = toViewer;
    }
    out["towardViewer"] = std::string(value > 0 ? "+" : "-") + axes[best];
    return out;
}

nlohmann::json RecordedFacing(const std::string &comment) {
    static const char *const Sources[] = {"file", "options", "assumed"};
    static const char *const Axes[] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    for (const std::string &line : solidar::ClipTableLines(comment)) {
        std::istringstream words(line);
        std::string word, axis, from, rest;
        if (!(words >> word >> axis >> from) || word != "facing" || (words >> rest)) continue;
        if (std::find(std::begin(Axes), std::end(Axes), axis) == std::end(Axes) ||
            std::find(std::begin(Sources), std::end(Sources), from) == std::end(Sources))
            continue;
        nlohmann::json out = {{"facesFrom", from}};
        if (from != "assumed") out["faces"] = axis;
        return out;
    }
    return {{"facesFrom", "not recorded"}};
}

nlohmann::json TextureWarnings(const solidar::ModelDescription &description) {
    nlohmann::json warnings = nlohmann::json::array();
    for (size_t m = 0; m < description.textures.size(); ++m) {
        const solidar::TextureDescription &texture = description.textures[m];
        if (!texture.name.empty() && !texture.refusal.empty())
            warnings.push_back("material " + std::to_string(m) + ": texture " + Quoted(texture.name) + " not loaded from " +
                               texture.path + " (" + (texture.refusal.empty() ? "missing or unreadable" : texture.refusal) +
                               "): the material is drawn untextured");
    }
    return warnings;
}

nlohmann::json ModelWarnings(const solidar::G3DObject &model, const solidar::ModelDescription &description,
                             const nlohmann::json &measured) {
    nlohmann::json warnings = TextureWarnings(description);
    if (model.jointCount > 0) {
        long bound = model.weightedVertexCount;
        for (int j = 0; j < model.jointCount; ++j) bound += model.joints[j].vertexCount;
        if (bound < model.vertexCount)
            warnings.push_back(std::to_string(model.vertexCount - bound) +
                               " vertices are bound to no joint: no animation moves them");
    }
    if (measured.contains("fixedView") && measured["fixedView"]["top"].get<double>() < 0)
        warnings.push_back("the fixed view draws the model " + measured["fixedView"]["height"].dump() +
                           " pixels tall on a 320x200 screen and cuts off its top: it shows 100 pixels above the feet "
                           "(a Scale of " + FittingScale(measured) + " or less shows it whole)");
    else if (measured.contains("fixedView") && measured["fixedView"]["fitScale"].get<double>() < 1)
        warnings.push_back("the fixed view of a 320x200 screen cuts off the model's sides or its bottom (a Scale of " +
                           FittingScale(measured) + " or less shows it whole)");
    if (measured.contains("camera") && measured["camera"]["heightAtBottomRow"].get<double>() > au::ReferenceScreenHeight) {
        const auto &camera = measured["camera"];
        long fitting = std::lround(std::ceil(measured["above"].get<double>() * (au::ReferenceScreenHeight / 2) /
                                             au::ReferenceScreenHeight));
        warnings.push_back("in camera mode, at the default CameraHeight of " + camera["cameraHeight"].dump() +
                           ", the model standing on the bottom row of a 320x200 screen is drawn " +
                           camera["heightAtBottomRow"].dump() + " pixels tall, more than the screen: a CameraHeight of " +
                           std::to_string(fitting) + " or more fits it");
    }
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

nlohmann::json PoseWarnings(solidar::G3DObject &model, int slot, int firstFrame, const std::string &what,
                            double scale) {
    nlohmann::json warnings = nlohmann::json::array();
    if (!solidar::PlayableSlot(model, slot)) return warnings;
    double worstScale = scale;
    int worstFrame = -1;
    nlohmann::json worst;
    for (int frame = 0; frame < model.animations[slot].frameCount; ++frame) {
        model.UpdatePose(slot, float(frame));
        nlohmann::json measured = MeasureModel(model);
        if (!measured.contains("fixedView")) break;
        double fits = measured["fixedView"]["fitScale"].get<double>();
        if (fits < worstScale) worstScale = fits, worstFrame = frame, worst = measured;
    }
    model.UpdatePose(slot, 0);
    if (worstFrame >= 0)
        warnings.push_back(what + ": frame " + std::to_string(firstFrame + worstFrame) +
                           " leaves the fixed view: the pose is cut off (a Scale of " +
                           FittingScale(worst) + " or less shows it whole)");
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
        frames = solidar::EsqFrames;  // every sequence holds them all
    }
    solidar::errorMessage[0] = 0;
    if (model.LoadAnimation(0, 0, frames - 1, file.c_str()) == 0) {
        warnings.push_back(std::string("the plugin refuses the animation: ") + solidar::errorMessage);
        return warnings;
    }
    if (model.jointCount == 0) warnings.push_back("the model has no joints: the animation moves nothing");
    for (size_t j = 0; namesKnown && j < names.size() && j < description.jointNames.size(); ++j) {
        if (solidar::LowerAscii(names[j].c_str()) != solidar::LowerAscii(description.jointNames[j].c_str())) {
            warnings.push_back("joint " + std::to_string(j) + " is " + Quoted(description.jointNames[j]) +
                               " in the model and " + Quoted(names[j]) +
                               " in the animation: keys are matched by position, so it moves the wrong joint");
            break;
        }
    }
    for (const auto &warning : PoseWarnings(model, 0, 0, Quoted(file))) warnings.push_back(warning);
    return warnings;
}
