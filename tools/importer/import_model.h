// Turns a model of any format assimp reads into a MilkShape model the plugin loads: one
// group per material, textures beside it, the bone hierarchy as joints, every animation
// sampled into keys, and the figure stood on y = 0 facing +z at a chosen size.
//
// Needs Allegro started (solidar::StartAllegro): embedded and colour-only textures are
// made into PNG files with it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "authoring/fixed_view.h"
#include "formats/ms3d_format.h"
#include "importer/isolated_reading.h"

struct BITMAP;

namespace solidar_importer {

// What the MS3D format and the plugin hold.
constexpr int MaxVertices = 65535;
constexpr int MaxTriangles = 65535;
constexpr int MaxJoints = 128;     // a vertex names its joint in a signed byte
constexpr int MaxMaterials = 128;  // a group names its material in a signed byte
constexpr int MaxFrames = 65535;   // a joint counts its keys in 16 bits
constexpr int MaxNameLength = int(solidar::Ms3dNameField) - 1;  // with a terminator

enum class UpAxis { Y, Z };
enum class Facing { PlusZ, MinusZ, PlusX, MinusX };

constexpr int EngineFramesPerSecond = 40;  // the engine's game speed
constexpr int MaxAnimationSpeed = 1000;

struct ImportOptions {
    double heightPixels = 80;  // tall at the fixed view of a 320x200 screen, unless scale is set
    double scale = 0;          // > 0: this factor instead of a height
    std::optional<UpAxis> up;  // unset: what the file says
    std::optional<Facing> facing;  // where the front points once up is +y; unset: what the file says
    // The character's AnimationSpeed: keyframes are sampled EngineFramesPerSecond /
    // animationSpeed times a second so that the clips play at their own speed; 0 chooses.
    int animationSpeed = 0;
    std::vector<std::string> clips;  // keep only these clips (by name); empty: all
    bool inPlace = false;            // take the root joints' horizontal motion out of every clip
    std::vector<std::string> add;    // further files whose clips are added, on a skeleton of the same joint names
    ReadLimits limits;  // on reading the source file
};

struct Clip {
    std::string name;
    int start = 0;  // first and last frame on the MS3D timeline
    int end = 0;
    std::string file;        // the file it came from
    double groundSpeed = 0;  // model units a second the character moves over the ground: its root's
                             // travel, or for a walk on the spot how fast its feet push back
    bool rootTravels = false;  // its root moves over the ground (before --in-place)
};

// Where the importer knew the model's front from: the file (its axes or its format's), the
// options (--facing), or neither (taken as +z before turning).
enum class FacingSource { File, Options, Assumed };

// The model comment that names the clips for the plugin and the tools: "solidar clips 1",
// "facing +z FROM" (the model axis its front is on, FROM "file", "options" or "assumed"),
// the AnimationSpeed the keys were sampled for, then "clip FIRST LAST NAME" for each.
std::string ClipTable(const std::vector<Clip> &clips, int animationSpeed, FacingSource facingFrom);

// The engine's MovementSpeed (room pixels a game frame, MovementLinkedToAnimation off) at
// which a character playing clip keeps its feet in place, drawn at Scale 1 by the fixed
// view of a 320x200 screen; 0 when the clip does not move over the ground.
double MovementSpeedOf(const Clip &clip);

// A texture to write into the model's folder.
struct TextureFile {
    std::string name;            // the file name the model stores
    std::vector<uint8_t> bytes;  // written as they are, or, when empty,
    std::shared_ptr<BITMAP> image;  // written as a PNG
};

// Where an output vertex came from: vertex of assimp mesh, bound through bone of that
// mesh (-1: placed by its node, no bone).
struct VertexSource {
    int mesh = 0;
    int vertex = 0;
    int bone = -1;
};

// model = offset + scale * axes * (assimp's world)
struct Placement {
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double scale = 1;
    double offset[3] = {0, 0, 0};
};

struct ImportedModel {
    solidar_authoring::Ms3dModel model;
    std::string orientation;     // the source's up and front axes and why they were taken
    FacingSource facingFrom = FacingSource::Assumed;
    int animationSpeed = 1;      // the AnimationSpeed the keyframes were sampled for
    std::string animationSpeedReason;
    std::vector<TextureFile> textures;
    std::vector<Clip> clips;
    std::vector<std::string> warnings;
    std::vector<VertexSource> sources;  // one per model vertex
    Placement placement;
};

// assimp's post-processing for an import: the same as `assimp info` applies, with texture
// coordinates turned to start at the top.
unsigned ImportPostProcessFlags();

// Reads input and builds the model; textures are named after outputStem ("hero" for
// hero.ms3d) where the source gives no name. false with the reason in error when the file
// cannot be read or does not fit the limits above.
bool ImportModel(const std::string &input, const std::string &outputStem, const ImportOptions &options,
                 ImportedModel *out, std::string *error);

// Writes the model to path and its textures into the same folder (made when missing).
// Each file is written under a temporary name and renamed when complete; on failure
// nothing new is left. Fills written with the paths, textures first.
bool WriteImportedModel(const ImportedModel &imported, const std::string &path, std::vector<std::string> *written,
                        std::string *error);

}  // namespace solidar_importer
