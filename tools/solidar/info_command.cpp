// solidar info MODEL [--animation FILE] [--json]: what the plugin makes of a model file, how
// big it is drawn, and what will go wrong with it.
#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "model/allegro_startup.h"
#include "model/g3d_object.h"
#include "model/memory_budget.h"
#include "solidar/commands.h"
#include "solidar/model_report.h"
#include "solidar/tool_support.h"

namespace {

using solidar::G3DObject;
using solidar::ModelDescription;

// Builds the one JSON object behind both outputs: --json dumps it and PrintText reads its keys
// back, so a renamed key must change in both functions. The textures loop indexes
// description.textures by material number without a size check, so the description must come from
// the same load as the model.
nlohmann::json Describe(const G3DObject &model, const ModelDescription &description,
                        const std::string &message) {
    nlohmann::json out;
    out["kind"] = model.modelKind == solidar::EmdModel ? "emd" : "ms3d";
    out["vertices"] = model.vertexCount;
    out["triangles"] = model.triangleCount;
    out["groups"] = nlohmann::json::array();
    for (int g = 0; g < model.groupCount; ++g)
        out["groups"].push_back(
            {{"triangles", model.groups[g].triangleCount}, {"material", model.groups[g].materialIndex}});
    out["materials"] = model.materialCount;
    out["textures"] = nlohmann::json::array();
    for (int m = 0; m < model.materialCount; ++m) {
        // A null bitmap means the material has no texture in memory; "loaded" is then false and
        // both sizes are 0, so the keys are present for each material.
        const BITMAP *bitmap = model.textures[m];
        out["textures"].push_back({{"name", description.textures[m].name},
                                   {"path", description.textures[m].path},
                                   {"loaded", bitmap != nullptr},
                                   {"refused", description.textures[m].refusal},
                                   {"width", bitmap != nullptr ? bitmap->w : 0},
                                   {"height", bitmap != nullptr ? bitmap->h : 0}});
    }
    out["joints"] = nlohmann::json::array();
    for (int j = 0; j < model.jointCount; ++j) {
        nlohmann::json joint = {{"index", j}, {"parent", model.joints[j].parent}};
        // The description may hold fewer names than the model has joints. Such a joint gets no
        // "name" key at all, which is why PrintText tests for it before reading.
        if (size_t(j) < description.jointNames.size()) joint["name"] = description.jointNames[j];
        out["joints"].push_back(joint);
    }
    if (description.animationFrames > 0) out["frames"] = description.animationFrames;
    if (!message.empty()) out["message"] = message;
    // Merges the measurements into the top level of the object. A model without vertices measures
    // as an empty object, so "bounds" and its companions are then absent.
    out.update(MeasureModel(model));
    // This has to follow the merge: ModelWarnings looks up "fixedView", "camera", "above" and
    // "below" in out, and without them would silently give only the texture and joint warnings.
    out["warnings"] = ModelWarnings(model, description, out);
    return out;
}

// A string comes back bare, since dump() would put it in quotes and escape it; a number goes
// through dump(), so 12.5 prints as 12.5 rather than with printf's fixed decimals.
std::string Text(const nlohmann::json &value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

void PrintText(const char *path, const nlohmann::json &info) {
    std::printf("%s: %s model\n", path, Text(info["kind"]).c_str());
    std::printf("vertices: %d\ntriangles: %d\n", info["vertices"].get<int>(), info["triangles"].get<int>());
    std::printf("groups: %zu\n", info["groups"].size());
    int g = 0;
    for (const auto &group : info["groups"])
        std::printf("  group %d: %d triangles, material %d\n", g++, group["triangles"].get<int>(),
                    group["material"].get<int>());
    std::printf("materials: %d\n", info["materials"].get<int>());
    int m = 0;
    for (const auto &texture : info["textures"]) {
        std::string name = Text(texture["name"]);
        // An empty name means the file names no texture for this material, which is different from
        // one that was named and refused. The counter must still advance here, or later materials
        // would be numbered too low.
        if (name.empty()) {
            std::printf("  material %d: no texture\n", m++);
            continue;
        }
        std::printf("  material %d: texture \"%s\" at %s: ", m++, name.c_str(), Text(texture["path"]).c_str());
        if (texture["loaded"].get<bool>())
            std::printf("loaded, %dx%d\n", texture["width"].get<int>(), texture["height"].get<int>());
        else
            std::printf("not loaded (%s)\n", Text(texture["refused"]).c_str());
    }
    std::printf("joints: %zu\n", info["joints"].size());
    for (const auto &joint : info["joints"]) {
        std::string name = joint.contains("name") ? " \"" + Text(joint["name"]) + "\"" : "";
        std::printf("  joint %d%s parent %d\n", joint["index"].get<int>(), name.c_str(), joint["parent"].get<int>());
    }
    if (info.contains("frames")) std::printf("animation frames: %d\n", info["frames"].get<int>());
    if (info.contains("message")) std::printf("note: %s\n", Text(info["message"]).c_str());
    // "bounds" stands in for the whole measurement: MeasureModel sets it together with "above",
    // "below", "fixedView" and "camera", or sets none of them.
    if (info.contains("bounds")) {
        const auto &lo = info["bounds"]["min"], &hi = info["bounds"]["max"];
        std::printf("bounds: x %s to %s, y %s to %s, z %s to %s\n", Text(lo[0]).c_str(), Text(hi[0]).c_str(),
                    Text(lo[1]).c_str(), Text(hi[1]).c_str(), Text(lo[2]).c_str(), Text(hi[2]).c_str());
        std::printf("above the origin (the character's feet): %s units, below it: %s\n", Text(info["above"]).c_str(),
                    Text(info["below"]).c_str());
        std::printf("drawn at scale 1: %s pixels tall by the fixed view of a 320x200 screen (rows %s to %s)\n",
                    Text(info["fixedView"]["height"]).c_str(), Text(info["fixedView"]["top"]).c_str(),
                    Text(info["fixedView"]["bottom"]).c_str());
        std::printf("  by the default camera: %s pixels per row its feet stand below the middle row "
                    "(%s standing on the bottom row of a 320x200 screen)\n",
                    Text(info["camera"]["heightPerRowBelowMiddle"]).c_str(),
                    Text(info["camera"]["heightAtBottomRow"]).c_str());
        std::printf("faces: %s (the model's side drawn toward the viewer in loop 0)\n", Text(info["faces"]).c_str());
    }
    for (const auto &warning : info["warnings"]) std::printf("warning: %s\n", Text(warning).c_str());
}

}  // namespace

int RunInfoCommand(int argc, char **argv) {
    const char *path = nullptr;
    const char *animation = nullptr;
    bool json = false;
    // argv starts after the command word, so index 0 is already an argument.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs("usage: solidar info MODEL [--animation FILE] [--budget MB] [--json]\n"
                       "  what the plugin makes of a model: its mesh, materials, textures and joints, its\n"
                       "  extent and drawn sizes, the side facing the viewer, and warnings; with --animation,\n"
                       "  whether an animation file fits its skeleton; --budget raises the model and memory\n"
                       "  budgets to MB megabytes\n",
                       stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--animation") == 0 && i + 1 < argc) {
            animation = argv[++i];
        } else if (std::strcmp(argv[i], "--budget") == 0 && i + 1 < argc) {
            int megabytes = 0;
            if (!ParseWholeNumber(argv[++i], 1, solidar::MaxBudgetMegabytes, &megabytes))
                return Fail("--budget must be a number of megabytes from 1 to " + std::to_string(solidar::MaxBudgetMegabytes));
            // The budget is a global, so it has to be set before LoadModel runs below. The one
            // number fills both fields: --budget 512 gives {512, 512}.
            solidar::memoryBudget = solidar::MemoryBudget{megabytes, megabytes};
        } else {
            // The empty string marks the error and is not null, so a third name cannot replace it
            // and pass as the model. An --animation or --budget at the end of the line without its
            // value also lands here and counts as a name.
            path = path == nullptr ? argv[i] : "";  // a second name: usage
        }
    }
    if (path == nullptr || path[0] == 0) {
        std::fputs("usage: solidar info MODEL [--animation FILE] [--budget MB] [--json]\n", stderr);
        return 2;
    }
    solidar::StartAllegro();
    // Allegro creates bitmaps at the current color depth, so this comes before the load that makes
    // the textures.
    set_color_depth(32);

    G3DObject model;
    ModelDescription description;
    // Cleared first, so that text found here after the load was left by this load.
    solidar::errorMessage[0] = 0;
    if (model.LoadModel(path, &description) == 0) {
        std::fprintf(stderr, "%s\n", solidar::errorMessage);
        return 1;
    }
    // A load that succeeds leaves a message only when an EMD skeleton could not be used.
    nlohmann::json info = Describe(model, description, solidar::errorMessage);
    // Describe has to run before this: AnimationWarnings loads the file into slot 0 and poses the
    // model, and the measurements are meant for the bind pose. A refused animation only adds a
    // warning, and the exit code stays 0.
    if (animation != nullptr) {
        info["animation"] = animation;
        for (const auto &warning : AnimationWarnings(model, description, animation)) info["warnings"].push_back(warning);
    }
    // Names taken from model files need not be valid UTF-8. By default dump() throws on such
    // bytes; the replace handler writes a replacement character instead.
    if (json)
        std::printf("%s\n", info.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    else
        PrintText(path, info);
    return 0;
}
