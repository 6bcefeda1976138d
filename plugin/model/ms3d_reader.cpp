// MilkShape 3D models and animations (layout in formats/ms3d_format.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/ms3d_format.h"
#include "model/model_build.h"
#include "model/ms3d_comment.h"
#include "model/names.h"
#include "model/value_bounds.h"
#include "model/vertex_weights.h"

namespace solidar {

namespace {

// Both ends of the version range are accepted. Nothing after the version is looked at, so a file
// that passes here can still be refused as damaged by the record readers.
bool ReadMs3dHeader(ByteCursor &in) {
    int32_t version;
    return in.Expect(Ms3dMagic) && in.ReadI32(version) && version >= Ms3dFirstVersion &&
           version <= Ms3dLastVersion;
}

// Reads a whole .ms3d file and checks its header; 0 with the message otherwise. The
// records start right after the header.
bool ReadMs3dFile(const char *path, std::vector<uint8_t> &bytes) {
    if (!ReadFileBytes(path, Ms3dMaxBytes, bytes)) {
        SetErrorMessage("G3DObject::LoadMS3D - Unable to open file: %s", path);
        return false;
    }
    ByteCursor header(bytes);
    if (!ReadMs3dHeader(header)) {
        SetErrorMessage("G3DObject::LoadMS3D - Bad version file: %s", path);
        return false;
    }
    return true;
}

// What the file holds that G3DObject has no field for at this stage. The reading functions fill it
// as they go, then LoadMS3D passes boneIndices and weighted to SetupJoints, textureNames to
// LoadModelTextures, and the rest to the ModelDescription.
struct Ms3dExtras {
    std::vector<int32_t> boneIndices;
    std::vector<std::string> textureNames;
    std::vector<std::string> jointNames;
    int32_t totalFrames = 0;
    bool hasKeys = false;
    std::string modelComment;
    std::vector<WeightedVertex> weighted;
};

bool ReadVertices(ByteCursor &in, G3DObject &model, Ms3dExtras &extras) {
    uint16_t count;
    // The whole table is checked against the bytes left before anything is allocated, which is why
    // the loop below can ignore the results of its reads.
    if (!in.ReadU16(count) || !in.Fits(count, Ms3dVertexRecord)) return false;
    model.vertexCount = count;
    model.vertices.reset(new Vector3[count]);
    model.normals.reset(new Vector3[count]);
    model.posedVertices.reset(new Vector3[count]);
    model.posedNormals.reset(new Vector3[count]);
    extras.boneIndices.resize(count);
    for (int32_t v = 0; v < count; ++v) {
        // Signed, so a stored byte of 255 becomes -1. The value is not checked against the joints,
        // which come much later in the file; SetupJoints takes anything that is not a joint index
        // as unbound.
        int8_t bone = 0;
        in.Skip(1);
        in.ReadVector3(model.vertices[v]);
        in.ReadI8(bone);
        in.Skip(1);
        if (!SaneVector(model.vertices[v])) return false;
        extras.boneIndices[v] = bone;
    }
    return true;
}

bool ReadTriangles(ByteCursor &in, G3DObject &model) {
    uint16_t count;
    if (!in.ReadU16(count) || !in.Fits(count, Ms3dTriangleRecord)) return false;
    model.triangleCount = count;
    model.triangles.reset(new Triangle[count]);
    for (int32_t n = 0; n < count; ++n) {
        Triangle &triangle = model.triangles[n];
        in.Skip(2);
        for (int32_t &corner : triangle.vertexIndices) {
            uint16_t index = 0;
            in.ReadU16(index);
            // The vertices must have been read first, since vertexCount is the limit here. Later
            // steps such as LinkNeighbours index the vertices with these numbers unchecked.
            if (index >= model.vertexCount) return false;
            corner = index;
        }
        // The stored normals are not used; FinishMesh computes the model's own.
        in.Skip(Ms3dTriangleNormals);
        // The file keeps the three u values together and then the three v values, not one pair per
        // corner, so the two loops cannot be merged.
        for (float &s : triangle.u) in.ReadF32(s);
        for (float &t : triangle.v) in.ReadF32(t);
        in.Skip(2);
        for (int k = 0; k < 3; ++k)
            if (!SaneValue(triangle.u[k]) || !SaneValue(triangle.v[k])) return false;
        triangle.renderFlags = 0;
    }
    return true;
}

bool ReadGroups(ByteCursor &in, G3DObject &model) {
    uint16_t count;
    if (!in.ReadU16(count)) return false;
    model.groupCount = count;
    model.groups.reset(new Group[count]);
    for (int32_t g = 0; g < count; ++g) {
        Group &group = model.groups[g];
        uint16_t triangles;
        // Groups vary in length, so the table cannot be checked in one go as vertices and
        // triangles are; each group checks its own index list before allocating it.
        if (!in.Skip(Ms3dGroupHead) || !in.ReadU16(triangles) || !in.Fits(triangles, 2))
            return false;
        group.triangleCount = triangles;
        // A group without triangles is accepted and keeps a null triangleIndices with a count of
        // 0.
        if (triangles > 0) group.triangleIndices.reset(new int32_t[triangles]);
        for (int32_t n = 0; n < triangles; ++n) {
            uint16_t index = 0;
            in.ReadU16(index);
            if (index >= model.triangleCount) return false;
            group.triangleIndices[n] = index;
        }
        int8_t material;
        if (!in.ReadI8(material)) return false;
        // Stored unchecked, because the materials follow the groups in the file; ReadMaterials
        // checks it once their number is known.
        group.materialIndex = material;
    }
    return true;
}

bool ReadMaterials(ByteCursor &in, G3DObject &model, Ms3dExtras &extras) {
    uint16_t count;
    if (!in.ReadU16(count) || !in.Fits(count, Ms3dMaterialRecord)) return false;
    model.materialCount = count;
    // The parentheses zero the array, so each material starts with a null texture pointer.
    model.textures.reset(new BITMAP *[count]());
    extras.textureNames.resize(count);
    for (int32_t m = 0; m < count; ++m) {
        in.Skip(Ms3dMaterialBeforeTexture);
        if (!in.ReadString(Ms3dTextureField, extras.textureNames[m])) return false;
        // A second name field of the same width follows the texture's and is passed over.
        in.Skip(Ms3dTextureField);
    }
    // The check ReadGroups had to put off. -1 means no material; with 3 materials, 0 to 2 pass
    // while 3 or -2 makes the file damaged.
    for (int32_t g = 0; g < model.groupCount; ++g) {
        int32_t material = model.groups[g].materialIndex;
        if (material != -1 && (material < 0 || material >= count)) return false;
    }
    return true;
}

// Joints vary in length with their keys, so each one is checked as it is read. The keys themselves
// are only counted and stepped over here; LoadMS3DAnimation reads them.
bool ReadJoints(ByteCursor &in, G3DObject &model, Ms3dExtras &extras) {
    uint16_t count;
    if (!in.ReadU16(count)) return false;
    model.jointCount = count;
    model.joints.reset(new Joint[count]);
    extras.jointNames.resize(count);
    std::unordered_map<std::string, int32_t> firstByName;  // lower-case name -> first joint
    for (int32_t j = 0; j < count; ++j) {
        Joint &joint = model.joints[j];
        std::string parentName;
        uint16_t rotationKeys, translationKeys;
        if (!in.Skip(1) || !in.ReadString(Ms3dNameField, extras.jointNames[j]) ||
            !in.ReadString(Ms3dNameField, parentName) || !in.ReadVector3(joint.rotation) ||
            !in.ReadVector3(joint.position) || !in.ReadU16(rotationKeys) ||
            !in.ReadU16(translationKeys) ||
            !in.Skip((size_t(rotationKeys) + translationKeys) * Ms3dKeyRecord) ||
            !SaneVector(joint.rotation) || !SaneVector(joint.position))
            return false;
        extras.hasKeys = extras.hasKeys || rotationKeys > 0 || translationKeys > 0;
        joint.parent = -1;
        if (!parentName.empty()) {
            // Only joints already read are in the map, so a parent always has a lower index than
            // its child, as SetupJoints requires. A joint that names itself, a later joint or an
            // unknown one becomes a root instead of failing the load.
            auto found = firstByName.find(LowerAscii(parentName.c_str()));
            if (found != firstByName.end()) joint.parent = found->second;
        }
        // Added after the parent lookup, so that a joint cannot find itself. emplace leaves an
        // existing entry alone: if joints 2 and 5 share a name, children naming it go to joint 2.
        firstByName.emplace(LowerAscii(extras.jointNames[j].c_str()), j);
    }
    return true;
}

// The text of one comment: its bytes up to the first zero, should a writer have stored
// a terminator.
bool ReadCommentText(ByteCursor &in, std::string *text) {
    int32_t length;
    // The sign is tested before the casts, since a negative length would turn into a huge size_t.
    // The test against Remaining keeps memchr and assign below within the file's bytes.
    if (!in.ReadI32(length) || length < 0 || size_t(length) > Ms3dMaxComment ||
        size_t(length) > in.Remaining())
        return false;
    // A null text means the caller only wants to get past the comment. Either way the cursor moves
    // by the full stored length: for 5 bytes "ab", zero, "cd", the text is "ab" and all 5 bytes
    // are consumed.
    if (text != nullptr) {
        const char *bytes = reinterpret_cast<const char *>(in.Peek());
        const void *zero = std::memchr(bytes, 0, size_t(length));
        text->assign(bytes, zero ? static_cast<const char *>(zero) - bytes : size_t(length));
    }
    return in.Skip(size_t(length));
}

// What follows the joints: nothing the reader knows (the file ends, or goes on with bytes
// of another kind, which it leaves as it always has), the comments, or damaged comments.
enum class Sections { Absent, Read, Damaged };

// The comments section, when the file goes on after the joints with one; only the model's
// own comment is kept. itemCounts: groups, materials and joints, whose comments must name one.
Sections ReadComments(ByteCursor &in, const int32_t (&itemCounts)[3], std::string &modelComment) {
    int32_t version;
    // Too few bytes for a version, or a different one, counts as no comments and not as damage.
    // The cursor may have moved by then, so callers read nothing further after Absent.
    if (!in.ReadI32(version) || version != Ms3dCommentsVersion) return Sections::Absent;
    for (int32_t items : itemCounts) {
        int32_t count;
        // With 2 groups, a count of 3 or an index of 2 is damage. With none, only a count of 0
        // passes.
        if (!in.ReadI32(count) || count < 0 || count > items) return Sections::Damaged;
        for (int32_t c = 0; c < count; ++c) {
            int32_t index;
            if (!in.ReadI32(index) || index < 0 || index >= items || !ReadCommentText(in, nullptr))
                return Sections::Damaged;
        }
    }
    int32_t hasModelComment;
    // The flag must be exactly 0 or 1, and text follows only for 1. For 0, modelComment keeps what
    // the caller had in it.
    if (!in.ReadI32(hasModelComment) || (hasModelComment != 0 && hasModelComment != 1) ||
        (hasModelComment == 1 && !ReadCommentText(in, &modelComment)))
        return Sections::Damaged;
    return Sections::Read;
}

// The vertex extras, when the file goes on after the comments: each vertex's further
// joints and weights (model/vertex_weights.h), rebinding extras.boneIndices. A sub-version
// the reader does not know is left unread, as the files it loaded before it read them.
bool ReadVertexExtras(ByteCursor &in, const G3DObject &model, Ms3dExtras &extras) {
    // A file may end right here. One to three stray bytes are damage, though, as the version read
    // below then fails, whereas ReadComments lets such a tail pass.
    if (in.Remaining() == 0) return true;
    int32_t version;
    if (!in.ReadI32(version)) return false;
    if (version < Ms3dVertexExtrasFirstVersion || version > Ms3dVertexExtrasLastVersion) return true;
    // Records grow by one value for each sub-version above 1: sub-version 2 adds one value to a
    // record. These are stepped over, but must be counted or each following vertex would be read
    // from the wrong place.
    const size_t extra = Ms3dVertexExtraValue * size_t(version - 1);
    if (!in.Fits(size_t(model.vertexCount), Ms3dVertexExtrasRecord + extra)) return false;
    for (int32_t v = 0; v < model.vertexCount; ++v) {
        int8_t joints[3];
        uint8_t weights[3];
        for (int8_t &j : joints) in.ReadI8(j);
        for (uint8_t &w : weights) in.ReadU8(w);
        in.Skip(extra);
        WeightedVertex blend;
        // The vertex's joint from ReadVertices goes in, and the one to use comes back in the same
        // element, so the Rigid case has nothing left to do.
        switch (BindVertex(extras.boneIndices[v], joints, weights, model.jointCount, extras.boneIndices[v], blend)) {
        case VertexBinding::Damaged:
            return false;
        case VertexBinding::Unbound:
            extras.boneIndices[v] = -1;
            break;
        case VertexBinding::Rigid:
            break;
        // SetupJoints wants the boneIndices entry of a weighted vertex to be none, so the vertex
        // is bound through extras.weighted alone. Entries are added in ascending vertex order.
        case VertexBinding::Blended:
            blend.vertex = v;
            extras.boneIndices[v] = -1;
            extras.weighted.push_back(blend);
            break;
        }
    }
    return true;
}

// The order of the calls is the order of the records in the file, and later parts check their
// indices against counts set by earlier ones: triangles against vertices, groups against
// triangles. fps and currentTime are read only to move the cursor.
bool ReadMs3dModel(ByteCursor &in, G3DObject &model, Ms3dExtras &extras) {
    float fps, currentTime;
    if (!(ReadVertices(in, model, extras) && ReadTriangles(in, model) && ReadGroups(in, model) &&
          ReadMaterials(in, model, extras) && in.ReadF32(fps) && in.ReadF32(currentTime) &&
          in.ReadI32(extras.totalFrames) && ReadJoints(in, model, extras)))
        return false;
    // The vertex extras follow only comments the reader knows.
    const Sections comments =
        ReadComments(in, {model.groupCount, model.materialCount, model.jointCount}, extras.modelComment);
    return comments == Sections::Absent || (comments == Sections::Read && ReadVertexExtras(in, model, extras));
}

// Steps over everything before the animation header of a file already past its header,
// counting the groups and materials.
bool SkipToAnimation(ByteCursor &in, int32_t &groups, int32_t &materials) {
    // Walks the same layout as the Read functions up to the materials, but checks lengths only,
    // not indices or values. Any change to the record layout has to be made in both places.
    uint16_t count;
    if (!in.ReadU16(count) || !in.Skip(count * Ms3dVertexRecord)) return false;
    if (!in.ReadU16(count) || !in.Skip(count * Ms3dTriangleRecord)) return false;
    if (!in.ReadU16(count)) return false;
    groups = count;
    for (int32_t g = 0; g < count; ++g) {
        uint16_t triangles;
        // Two bytes for each triangle index, then the material byte: a group of 10 triangles skips
        // 21 bytes here.
        if (!in.Skip(Ms3dGroupHead) || !in.ReadU16(triangles) || !in.Skip(2 * size_t(triangles) + 1))
            return false;
    }
    if (!in.ReadU16(count)) return false;
    materials = count;
    return in.Skip(count * Ms3dMaterialRecord);
}

// Replaces whatever keys held, so the caller can reuse one vector for all joints; a count of 0
// leaves it empty. Times are stored in seconds and turned into frames: 0.5 at 24 fps is frame 12.
bool ReadKeys(ByteCursor &in, uint16_t count, float fps, std::vector<AnimationKey> &keys) {
    if (!in.Fits(count, Ms3dKeyRecord)) return false;
    keys.resize(count);
    for (AnimationKey &key : keys) {
        float time;
        in.ReadF32(time);
        in.ReadVector3(key.value);
        if (!SaneValue(time) || !SaneVector(key.value)) return false;
        key.frame = time * fps;
    }
    return true;
}

// Fills out[i] with the keys sampled at source frame startFrame + i. The first key at or
// after a frame can only move forward as the frame grows, so one pass serves all frames.
void Resample(const std::vector<AnimationKey> &keys, int32_t startFrame, int32_t frameCount,
              AnimationKey *out) {
    size_t next = 0;
    for (int32_t i = 0; i < frameCount; ++i) {
        float frame = float(startFrame + i);
        while (next < keys.size() && !(keys[next].frame >= frame)) ++next;
        Vector3 value{0, 0, 0};  // no keys: the bind pose
        if (keys.empty()) {
        } else if (next == 0) {
            // Before the first key its value is held, and after the last key the last value;
            // nothing is extrapolated.
            value = keys[0].value;
        } else if (next == keys.size()) {
            value = keys.back().value;
        } else {
            // p lies before the frame and n at or after it, so the divisor is above zero even when
            // two keys share a time. With keys at 10 and 20 holding 0 and 5, frame 14 gives t =
            // 0.4 and a value of 2.
            const AnimationKey &p = keys[next - 1], &n = keys[next];
            float t = (frame - p.frame) / (n.frame - p.frame);
            value = Vector3{p.value.x + t * (n.value.x - p.value.x),
                            p.value.y + t * (n.value.y - p.value.y),
                            p.value.z + t * (n.value.z - p.value.z)};
        }
        // Slot frames count from 0 whatever the source range: with startFrame 30, source frame 30
        // is stored as frame 0.
        out[i].frame = float(i);
        out[i].value = value;
    }
}

}  // namespace

// Everything is built in fresh, and this object changes only in AdoptModel at the end, so a failed
// or describe-only call leaves the current model in place.
int G3DObject::LoadMS3D(const char *path, ModelDescription *description, bool describeOnly) {
    std::vector<uint8_t> bytes;
    if (!ReadMs3dFile(path, bytes)) return 0;
    ByteCursor in(bytes.data() + Ms3dHeaderSize, bytes.size() - Ms3dHeaderSize);
    G3DObject fresh{ScratchTag{}};
    fresh.modelKind = Ms3dModel;
    Ms3dExtras extras;
    if (!ReadMs3dModel(in, fresh, extras)) {
        SetErrorMessage("G3DObject::LoadMS3D - Damaged file: %s", path);
        return 0;
    }

    // Refused before LoadModelTextures, so that no texture is looked for on behalf of a model that
    // will not load.
    if (fresh.materialCount > Ms3dUsableMaterials) {
        SetErrorMessage("G3DObject::LoadMS3D - Too many materials (%d, at most %d): %s", fresh.materialCount,
                        int(Ms3dUsableMaterials), path);
        return 0;
    }
    // false keeps the folder stored with each texture name. heldBytes is what the present model
    // takes, which the budget check leaves out because fresh is to replace it.
    if (!LoadModelTextures(fresh, path, extras.textureNames, false, heldBytes, description)) return 0;
    if (description != nullptr) {
        description->jointNames.assign(extras.jointNames.begin(), extras.jointNames.end());
        // The file's frame total counts only when some joint has keys; a still model that states
        // 30 frames is described as having 0.
        description->animationFrames = extras.hasKeys ? extras.totalFrames : 0;
        // Must come before the next line, which moves the comment's text away.
        description->clips = ParseClipTable(extras.modelComment);
        description->comment = std::move(extras.modelComment);
    }
    // By now the file has been fully read and its textures have passed the budget check, so a
    // describe-only call reports those failures too. fresh and its textures are released on
    // return.
    if (describeOnly) return 1;
    // Has to run before SetupJoints, which moves bound vertices into joint space: normals and
    // neighbours are worked out from model-space positions, and the skin blocks need the
    // simplified mesh.
    FinishMesh(fresh);
    SetupJoints(fresh, extras.boneIndices.data(), extras.weighted.data(), int32_t(extras.weighted.size()));
    AdoptModel(fresh);
    return 1;
}

int G3DObject::LoadMS3DAnimation(int slot, int startFrame, int endFrame, const char *path) {
    std::vector<uint8_t> bytes;
    if (!ReadMs3dFile(path, bytes)) return 0;
    ByteCursor in(bytes.data() + Ms3dHeaderSize, bytes.size() - Ms3dHeaderSize);
    // Both ends are included, so 10 to 19 is 10 frames. The 64-bit sum keeps a wide range from
    // overflowing int.
    const int64_t frameCount = int64_t(endFrame) - startFrame + 1;
    // A model with 30 joints may have up to 139810 frames. Counting at least one joint keeps the
    // limit in force for a model without any.
    if (frameCount * std::max(jointCount, 1) > MaxSlotKeys) {
        SetErrorMessage("G3DObject::LoadMS3D - Too many frames: %s", path);
        return 0;
    }
    if (!SlotFitsBudgets(slot, frameCount, 2, path)) return 0;
    float fps;
    uint16_t fileJoints;
    int32_t fileGroups, fileMaterials;
    // fps is the first field of the animation header; the rest of the header is skipped to reach
    // the joint count.
    if (!SkipToAnimation(in, fileGroups, fileMaterials) || !in.ReadF32(fps) || !SaneValue(fps) ||
        !in.Skip(Ms3dAnimationHeader - sizeof fps) || !in.ReadU16(fileJoints)) {
        SetErrorMessage("G3DObject::LoadMS3D - Damaged file: %s", path);
        return 0;
    }
    // Keys are matched to joints by position: another skeleton would move the wrong joints.
    // A model without joints has none to move.
    if (jointCount > 0 && fileJoints != jointCount) {
        SetErrorMessage("G3DObject::LoadMS3D - the animation's skeleton has %d joints, the model's %d: %s",
                        fileJoints, jointCount, path);
        return 0;
    }

    // Filled apart from the model, so damage found at a later joint leaves the slot's present
    // animation untouched.
    AnimationSlot fresh;
    fresh.frameCount = int32_t(frameCount);
    fresh.tracks.reset(new JointTrack[jointCount]);
    std::vector<AnimationKey> rotations, translations;
    for (int32_t j = 0; j < jointCount; ++j) {
        uint16_t rotationCount, translationCount;
        // The joint header ends with the two 16-bit key counts, hence the 4 bytes held back from
        // the skip. Rotation keys come before translation keys in the file, and the two reads must
        // keep that order.
        if (!in.Skip(Ms3dJointHeader - 4) || !in.ReadU16(rotationCount) || !in.ReadU16(translationCount) ||
            !ReadKeys(in, rotationCount, fps, rotations) ||
            !ReadKeys(in, translationCount, fps, translations)) {
            SetErrorMessage("G3DObject::LoadMS3D - Damaged file: %s", path);
            return 0;
        }
        JointTrack &track = fresh.tracks[j];
        // Both arrays get one key per slot frame however many the file has, so a joint without
        // keys still gets a full track of zeros.
        track.translationKeys.reset(new AnimationKey[frameCount]);
        track.rotationKeys.reset(new AnimationKey[frameCount]);
        Resample(translations, startFrame, fresh.frameCount, track.translationKeys.get());
        Resample(rotations, startFrame, fresh.frameCount, track.rotationKeys.get());
    }
    animations[slot] = std::move(fresh);
    // Called after the move, so that it counts the new slot and not the one just replaced.
    Recount();
    return 1;
}

bool ReadMs3dComment(const char *path, std::string &comment) {
    std::vector<uint8_t> bytes;
    if (!ReadMs3dFile(path, bytes)) return false;
    ByteCursor in(bytes.data() + Ms3dHeaderSize, bytes.size() - Ms3dHeaderSize);
    int32_t groups, materials;
    uint16_t joints;
    // The joint count is needed twice: to step over the joints, whose comments section comes after
    // them, and as the limit for the joint comments.
    bool read = SkipToAnimation(in, groups, materials) && in.Skip(Ms3dAnimationHeader) &&
                in.ReadU16(joints);
    for (int32_t j = 0; read && j < joints; ++j) {
        uint16_t rotationKeys, translationKeys;
        read = in.Skip(Ms3dJointHeader - 4) && in.ReadU16(rotationKeys) && in.ReadU16(translationKeys) &&
               in.Skip((size_t(rotationKeys) + translationKeys) * Ms3dKeyRecord);
    }
    // Cleared because ReadComments writes to it only when a model comment exists; otherwise the
    // caller's old text would pass for the file's.
    comment.clear();
    // read is tested first, as groups, materials and joints may be unset when it is false. A file
    // without a comments section succeeds with an empty comment, and vertex extras are not looked
    // at.
    if (!read || ReadComments(in, {groups, materials, joints}, comment) == Sections::Damaged) {
        SetErrorMessage("G3DObject::LoadMS3D - Damaged file: %s", path);
        return false;
    }
    return true;
}

}  // namespace solidar
