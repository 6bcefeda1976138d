/*
 * Owns a model's arrays and textures and controls how they are replaced. Load and LoadAnimation
 * check their arguments and the memory budgets, then pass the file to the reader for its
 * extension; a model reader builds a scratch object, whose contents AdoptModel moves here. Changes
 * to what is held end in Recount, which keeps heldBytes and the total modelBytesHeld in step, and
 * the budget checks rest on those numbers. A refused call returns 0 with the reason in
 * errorMessage. SizeRenderScratch sizes the arrays used for drawing.
 */
#include "model/g3d_object.h"

#include <allegro.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "formats/regular_file.h"
#include "model/base_orientation.h"
#include "model/memory_budget.h"
#include "model/model_build.h"
#include "model/names.h"
#include "model/texture_cache.h"

namespace solidar {

char errorMessage[256];

// A longer message is cut to 255 characters and the terminating zero; each call replaces the last
// message.
void SetErrorMessage(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(errorMessage, sizeof errorMessage, format, args);
    va_end(args);
}

// Only this constructor clears the message. The ScratchTag one leaves it, so that a scratch object
// made during a load does not wipe a reason already given.
G3DObject::G3DObject() : G3DObject(ScratchTag{}) { errorMessage[0] = 0; }

G3DObject::G3DObject(ScratchTag) {
    MatrixIdentity(modelMatrix);
    MatrixIdentity(modelViewMatrix);
    MatrixIdentity(rotationMatrix);
}

G3DObject::~G3DObject() { ReleaseModel(); }

void G3DObject::ReleaseModel() {
    groups.reset();
    groupCount = 0;
    vertices.reset();
    normals.reset();
    posedVertices.reset();
    posedNormals.reset();
    vertexCount = 0;
    triangles.reset();
    triangleCount = 0;
    otherLevel = MeshLevel{};
    simplifiedShown = 0;
    simplifiedVertices.reset();
    simplifiedVertexCount = 0;
    partlyPosed = 0;
    // materialCount can be set while textures is still null, as when an EMD file proves damaged.
    // The loop needs the count, so it runs before the count is set to 0.
    if (textures != nullptr)
        for (int32_t i = 0; i < materialCount; ++i) ReleaseTexture(textures[i]);
    textures.reset();
    materialCount = 0;
    joints.reset();
    jointCount = 0;
    weightedVertices.reset();
    skinColumns.reset();
    weightedVertexCount = 0;
    simplifiedWeightedCount = 0;
    skinBlocks.reset();
    skinBlockCount = 0;
    for (AnimationSlot &slot : animations) slot = AnimationSlot{};
    modelKind = NoModel;
    render = RenderScratch{};
    Recount();
}

// Moves the arrays out of fresh and leaves its counts 0 and its pointers null, so that its
// destructor releases no texture now owned here. Animations are not taken over: ReleaseModel has
// emptied the slots, whose tracks were made for the old joints.
void G3DObject::AdoptModel(G3DObject &fresh) {
    ReleaseModel();
    modelKind = fresh.modelKind;
    groupCount = std::exchange(fresh.groupCount, 0);
    groups = std::move(fresh.groups);
    vertexCount = std::exchange(fresh.vertexCount, 0);
    vertices = std::move(fresh.vertices);
    normals = std::move(fresh.normals);
    posedVertices = std::move(fresh.posedVertices);
    posedNormals = std::move(fresh.posedNormals);
    triangleCount = std::exchange(fresh.triangleCount, 0);
    triangles = std::move(fresh.triangles);
    otherLevel = std::move(fresh.otherLevel);
    simplifiedShown = std::exchange(fresh.simplifiedShown, 0);
    simplifiedVertexCount = std::exchange(fresh.simplifiedVertexCount, 0);
    simplifiedVertices = std::move(fresh.simplifiedVertices);
    partlyPosed = std::exchange(fresh.partlyPosed, 0);
    materialCount = std::exchange(fresh.materialCount, 0);
    textures = std::move(fresh.textures);
    jointCount = std::exchange(fresh.jointCount, 0);
    joints = std::move(fresh.joints);
    weightedVertexCount = std::exchange(fresh.weightedVertexCount, 0);
    simplifiedWeightedCount = std::exchange(fresh.simplifiedWeightedCount, 0);
    weightedVertices = std::move(fresh.weightedVertices);
    skinColumns = std::move(fresh.skinColumns);
    skinBlockCount = std::exchange(fresh.skinBlockCount, 0);
    skinBlocks = std::move(fresh.skinBlocks);
    orientation = fresh.orientation;
    render = std::move(fresh.render);
    Recount();
}

namespace {

// kinds is the number of key arrays per joint: 20 joints with 30 frames and 3 kinds make 20 tracks
// and 20 * 3 * 30 = 1800 keys.
int64_t SlotBytes(int32_t jointCount, int64_t frameCount, int kinds) {
    return int64_t(jointCount) * (int64_t(sizeof(JointTrack)) + kinds * frameCount * int64_t(sizeof(AnimationKey)));
}

int64_t SlotBytes(const AnimationSlot &slot, int32_t jointCount) {
    if (slot.frameCount == 0 || !slot.tracks || jointCount == 0) return 0;
    return SlotBytes(jointCount, slot.frameCount, slot.tracks[0].scaleKeys ? 3 : 2);
}

// The size of the file a load reads whole, or 0 when it cannot be told (the reader then
// says what is wrong with it).
int64_t FileBytes(const char *path) {
    FileIdentity file;
    return RegularFileIdentity(path, file) ? file.size : 0;
}

}  // namespace

namespace {

// Both levels together, whichever is drawn, so that trading them changes no count.
int64_t LevelBytes(int32_t groupCount, const Group *groups, int32_t triangleCount) {
    // The extra byte per triangle is its entry in faceFlags; the group loop adds the triangle's
    // index and its entries in the scratch arrays candidates, drawnFaces and faceLights.
    int64_t bytes = triangleCount * int64_t(sizeof(Triangle) + 1) + groupCount * int64_t(sizeof(Group));
    for (int32_t g = 0; g < groupCount && groups; ++g)
        bytes += groups[g].triangleCount * int64_t(sizeof(int32_t) + sizeof(SilhouetteCandidate) + 2 * sizeof(int32_t));
    return bytes;
}

// Entries of the render's per-face scratch: one per triangle entry of the groups.
size_t GroupEntries(int32_t groupCount, const Group *groups) {
    size_t entries = 0;
    for (int32_t g = 0; g < groupCount && groups; ++g)
        if (groups[g].triangleCount > 0) entries += size_t(groups[g].triangleCount);
    return entries;
}

}  // namespace

int64_t ModelArrayBytes(const G3DObject &model) {
    const int64_t vertices = model.vertexCount;
    const MeshLevel &other = model.otherLevel;
    // Four Vector3 arrays hold vertices and normals, at rest and posed; the rest of this line is
    // the render scratch per vertex. It is counted whether or not SizeRenderScratch has made it,
    // so making it does not change the figure.
    int64_t bytes = vertices * int64_t(4 * sizeof(Vector3) + sizeof(RenderVertex) + sizeof(Vector3)) +
                    LevelBytes(model.groupCount, model.groups.get(), model.triangleCount) +
                    LevelBytes(other.groupCount, other.groups.get(), other.triangleCount) +
                    model.materialCount * int64_t(sizeof(BITMAP *)) + model.jointCount * int64_t(sizeof(Joint));
    for (int32_t j = 0; j < model.jointCount && model.joints; ++j)
        bytes += model.joints[j].vertexCount * int64_t(sizeof(int32_t));
    bytes += model.weightedVertexCount * int64_t(sizeof(WeightedVertex));
    if (model.skinColumns) bytes += model.jointCount * int64_t(sizeof(SkinColumns));
    bytes += model.skinBlockCount * int64_t(sizeof(SkinBlock)) + model.simplifiedVertexCount * int64_t(sizeof(int32_t));
    for (const AnimationSlot &slot : model.animations) bytes += SlotBytes(slot, model.jointCount);
    return bytes;
}

int64_t ModelTextureBytes(const G3DObject &model) {
    if (!model.textures) return 0;
    int64_t bytes = 0;
    for (int32_t m = 0; m < model.materialCount; ++m) {
        const BITMAP *texture = model.textures[m];
        // A bitmap shared by several materials counts once, at its first place: for A, B, A the
        // third is found at index 0 and adds nothing.
        if (std::find(model.textures.get(), model.textures.get() + m, texture) == model.textures.get() + m)
            bytes += TextureBytes(texture);
    }
    return bytes;
}

// Adds only the difference to the total: going from 1000 to 1500 bytes raises it by 500. It must
// follow every change to the counted arrays; in the destructor it takes the object's share out
// again.
void G3DObject::Recount() {
    const int64_t now = ModelArrayBytes(*this);
    modelBytesHeld += now - heldBytes;
    heldBytes = now;
}

bool G3DObject::SlotFitsBudgets(int slot, int64_t frameCount, int kinds, const char *path) const {
    // What the slot already holds is given up, so replacing 30 frames by 50 of the same kinds
    // counts only 20 more keys per kind and joint; a shorter animation can make change negative.
    const int64_t change = SlotBytes(jointCount, frameCount, kinds) - SlotBytes(animations[slot], jointCount);
    return WithinBudgets("G3DObject::LoadAnimation", heldBytes + change + ModelTextureBytes(*this),
                         BytesHeld() + change, path);
}

// Arrays that already have the right size are left alone, so repeated calls for the same model
// allocate nothing.
void SizeRenderScratch(G3DObject &model) {
    RenderScratch &r = model.render;
    const size_t vertexCount = model.vertexCount > 0 ? size_t(model.vertexCount) : 0;
    if (r.vertices.size() != vertexCount) {
        r.vertices.assign(vertexCount, RenderVertex{});
        r.worldVertices.assign(vertexCount, Vector3{0, 0, 0});
    }
    // Room for either level, so that trading them allocates nothing.
    const size_t triangleCount = size_t(std::max({model.triangleCount, model.otherLevel.triangleCount, 0}));
    // Triangle t has its flags at t + 1, as entry 0 is set to InView. With levels of 100 and 40
    // triangles there are 101 entries, whichever is shown.
    if (r.faceFlags.size() != triangleCount + 1) {
        r.faceFlags.resize(triangleCount + 1);
        r.faceFlags[0] = InView;
        for (int32_t t = 0; t < model.triangleCount; ++t)
            r.faceFlags[size_t(t) + 1] = static_cast<uint8_t>(model.triangles[t].renderFlags);
    }
    const size_t entries = std::max(GroupEntries(model.groupCount, model.groups.get()),
                                    GroupEntries(model.otherLevel.groupCount, model.otherLevel.groups.get()));
    if (r.candidates.size() != entries) {
        r.candidates.assign(entries, SilhouetteCandidate{});
        r.drawnFaces.assign(entries, 0);
        r.faceLights.assign(entries, 0);
    }
}

int G3DObject::LoadModel(const char *path) { return LoadModel(path, nullptr); }

int G3DObject::LoadModel(const char *path, ModelDescription *description) { return Load(path, description, false); }

// The scratch object does the loading and is released on return, so this object's model and
// heldBytes stay as they are.
int G3DObject::DescribeModel(const char *path, ModelDescription *description) {
    G3DObject scratch{ScratchTag{}};
    return scratch.Load(path, description, true);
}

int G3DObject::Load(const char *path, ModelDescription *description, bool describeOnly) {
    if (path == nullptr) path = "";
    const bool emd = HasExtension(path, ".emd");
    if (!emd && !HasExtension(path, ".ms3d")) {
        SetErrorMessage("G3DObject::LoadModel - Unknown file format: %s", path);
        return 0;
    }
    // The file is read whole before anything else is made of it.
    const int64_t fileBytes = FileBytes(path);
    // The first figure is the file alone, as the new model replaces this one; the second adds it
    // to all bytes held, because the old model stays until the new one is adopted.
    if (!WithinBudgets("G3DObject::LoadModel", fileBytes, BytesHeld() + fileBytes, path)) return 0;
    // The readers build into scratch objects: a shortage leaves this one as it was.
    try {
        return emd ? LoadEMD(path, description, describeOnly) : LoadMS3D(path, description, describeOnly);
    } catch (const std::bad_alloc &) {
        SetErrorMessage("G3DObject::LoadModel - Not enough memory: %s", path);
        return 0;
    }
}

int G3DObject::LoadAnimation(int slot, int startFrame, int endFrame, const char *path) {
    // Keys are stored per joint of the loaded model, so the model must come first.
    if (modelKind == NoModel) {
        SetErrorMessage("G3DObject::LoadAnimation - No model loaded");
        return 0;
    }
    if (slot < 0 || slot > MaxAnimationSlot) {
        SetErrorMessage("G3DObject::LoadAnimation - Animation number must be between 0 and %d",
                        MaxAnimationSlot);
        return 0;
    }
    if (startFrame < 0 || endFrame < startFrame) {
        SetErrorMessage(
            "G3DObject::LoadAnimation - Frame numbers must be: 0 <= startFrame <= endFrame");
        return 0;
    }
    if (path == nullptr) path = "";
    const bool esq = HasExtension(path, ".esq");
    if (!esq && !HasExtension(path, ".ms3d")) {
        SetErrorMessage("G3DObject::LoadAnimation - Unknown file format: %s", path);
        return 0;
    }
    const int64_t fileBytes = FileBytes(path);
    // Unlike in Load, the model's own arrays and textures count here, since the animation is added
    // to them.
    if (!WithinBudgets("G3DObject::LoadAnimation", heldBytes + ModelTextureBytes(*this) + fileBytes,
                       BytesHeld() + fileBytes, path))
        return 0;
    try {
        return esq ? LoadESQ(slot, startFrame, endFrame, path) : LoadMS3DAnimation(slot, startFrame, endFrame, path);
    } catch (const std::bad_alloc &) {
        SetErrorMessage("G3DObject::LoadAnimation - Not enough memory: %s", path);
        return 0;
    }
}

int G3DObject::DeleteAnimation(int slot) {
    if (slot < 0 || slot > MaxAnimationSlot) {
        SetErrorMessage("G3DObject::DeleteAnimation - Animation number must be between 0 and %d",
                        MaxAnimationSlot);
        return 0;
    }
    animations[slot] = AnimationSlot{};
    Recount();
    return 1;
}

// The result depends on modelKind, so angles must be set after the load, which also overwrites
// orientation.
void G3DObject::SetOrientation(float x, float y, float z) {
    orientation = OrientationFromAngles(modelKind, Vector3{x, y, z});
}

}  // namespace solidar
