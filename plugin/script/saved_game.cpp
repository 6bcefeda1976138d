/*
 * Writes the settings, the Solidar objects and the leftover sprite numbers as one versioned
 * record, and rebuilds them from it. Each writing function has a reading one that must take the
 * same fields in the same order, with later additions read only from versions that have them.
 * Restoring collects everything in a RestoredGame, taking objects out of restoredHandles, and then
 * replaces the settings and the table together. FinishRestore closes the restore and also handles
 * a saved game that brought no record.
 */
#include "script/saved_game.h"

#include <allegro.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "formats/byte_cursor.h"
#include "formats/byte_writer.h"
#include "formats/saved_game_format.h"
#include "model/pose_blend.h"
#include "render/lighting.h"
#include "script/animation_slots.h"
#include "script/prop_functions.h"
#include "script/settings_functions.h"
#include "script/solidar_saving.h"
#include "state/abort_game.h"
#include "state/engine.h"
#include "state/global_settings.h"
#include "state/solidar_table.h"

namespace solidar {

namespace {

// Frame positions and picture coordinates of a running game stay far inside these; a
// value beyond them could only come from damaged data (and would overflow an int).
constexpr float MaxFramePosition = 1e9f;
// 16777216, so that sums and differences of a few such coordinates stay well inside an int32_t.
constexpr int32_t MaxPictureCoordinate = 1 << 24;
// The most by which ReadRecord grows its buffer before the data for it has really arrived.
constexpr size_t ReadChunk = 65536;
// Ten floats of 4 bytes: translation 3, rotation 4, scale 3. It must follow what WriteObject
// writes for a joint.
constexpr size_t JointPoseBytes = 40;
// As an upper limit for F32 it leaves a value open upwards, while a NaN still fails the test.
constexpr float Infinity = std::numeric_limits<float>::infinity();

// --- Writing ---------------------------------------------------------------------------------

void WriteString(ByteWriter &out, const std::string &text) {
    // The length goes first and no terminator follows: "abc" takes 4 + 3 = 7 bytes.
    // SavedReader::String reads it back.
    out.U32(static_cast<uint32_t>(text.size()));
    out.Append(text.data(), text.size());
}

// Leaves out the camera, floor and view matrices, which ApplySettings computes again. A field
// added here needs its counterpart in ReadSettings, with a version test so that older records
// still read.
void WriteSettings(ByteWriter &out, const GlobalSettingsRecord &g) {
    out.F32(g.cameraHeight);
    out.F32(g.cameraRotation);
    out.F32(g.cameraFov);
    out.U8(g.cameraMode);
    out.U8(static_cast<uint8_t>(g.lightMode));
    out.F32(g.ambientLight);
    out.F32(g.globalLightLevel);
    out.V3(g.globalLightDirection);
    for (uint8_t c : g.lightColor) out.U8(c);
    out.I32(g.outlineWidth);
    out.U8(g.drawBackFaces);
    // A signed band travels as its raw byte, -1 as 255, and ReadSettings casts it back.
    for (int8_t band : g.celShadingMap) out.U8(static_cast<uint8_t>(band));
    out.U8(g.shadowMode);
    out.F32(g.shadowStrength);
    out.F32(g.turnSpeed);
    out.I32(g.animationBlend);
    out.U8(g.squarePixels);
    out.U8(g.levelOfDetail);
}

// Models, animations and props are written as file names with their load arguments, not as data,
// so ReadObject loads the files again. The order matters for reading: the model comes before the
// slots, the fade pose and the props, which depend on it.
void WriteObject(ByteWriter &out, int32_t character, const Solidar &s) {
    out.I32(character);
    WriteString(out, s.modelFile);
    uint32_t slots = 0;
    // Counted by the same test that the loop below uses to skip slots; if the two differed, the
    // reader would lose its place in the record.
    for (const auto &table : s.frameSounds) slots += table ? 1 : 0;
    out.U32(slots);
    for (int slot = 0; slot < AnimationSlotCount; ++slot) {
        const FrameSoundTable *table = s.frameSounds[slot].get();
        if (!table) continue;
        const AnimationLoad &load = s.animationLoads[slot];
        // The slot number is written with each entry, so gaps between used slots survive.
        out.I32(slot);
        WriteString(out, load.file);
        out.I32(load.startFrame);
        out.I32(load.endFrame);
        out.U32(static_cast<uint32_t>(table->frameCount));
        for (int32_t frame = 0; frame < table->frameCount; ++frame) out.I32(table->soundNumbers[frame]);
    }
    out.V3(s.model.position);
    out.V3(s.model.orientation);
    out.F32(s.model.scale);
    for (int32_t v : {s.lastX, s.lastY, s.faceTargetX, s.faceTargetY}) out.I32(v);
    out.U8(s.facePending);
    for (int32_t v : {s.lastView, s.lastLoop, s.extraView, s.currentSlot}) out.I32(v);
    out.F32(s.framePosition);
    out.F32(s.lastFramePosition);
    for (int32_t v : {s.spriteSlot, s.pictureLeft, s.pictureTop, s.pictureRight, s.pictureBottom, s.blitOffsetX})
        out.I32(v);
    out.U8(s.shadowShown);
    for (int32_t v : {s.shadowPixel, s.pictureYOffset, s.savedIdleTime}) out.I32(v);
    out.U8(s.flags);
    out.U8(s.extraAnimation);
    const Motion &m = s.motion;
    out.U8(m.turning);
    out.F32(m.turnTarget);
    out.I32(m.posedSlot);
    out.F32(m.posedFrame);
    out.F32(m.posedWeight);
    out.U8(m.wasStanding);
    out.U8(m.fading);
    out.I32(m.fadeFrame);
    out.I32(m.fadeLength);
    out.U8(m.facing);
    out.I32(m.faceFromX);
    out.I32(m.faceFromY);
    // Only a fade under way needs the pose it starts from.
    const int32_t joints = m.fading && s.scratch.fadeFrom ? s.scratch.jointCount : 0;
    // A count of 0 stands for no stored pose; ReadFadePose then leaves the object without a fade.
    out.U32(static_cast<uint32_t>(joints));
    for (int32_t j = 0; j < joints; ++j) {
        const JointPose &pose = s.scratch.fadeFrom[j];
        out.V3(pose.translation);
        for (float q : {pose.rotation.w, pose.rotation.x, pose.rotation.y, pose.rotation.z}) out.F32(q);
        out.V3(pose.scale);
    }
    uint32_t props = 0;
    for (const HeldProp &held : s.props) props += held.prop ? 1 : 0;
    out.U32(props);
    for (int32_t place = 0; place < MaxProps; ++place) {
        const HeldProp &held = s.props[place];
        if (!held.prop) continue;
        // Numbered from 1 as scripts count, which lets ReadProps reject 0 by its rising-order
        // test.
        out.U8(static_cast<uint8_t>(place + 1));
        WriteString(out, held.prop->file);
        WriteString(out, held.jointName);
        out.V3(held.offset);
        out.V3(held.rotation);
        out.F32(held.scale);
    }
}

// --- Reading ---------------------------------------------------------------------------------

// Reads the record, ending the game at the first value that is missing or out of range.
class SavedReader {
public:
    SavedReader(const std::vector<uint8_t> &bytes, uint32_t recordVersion) : version(recordVersion), in(bytes) {}

    const uint32_t version;  // of the record, at most SavedDataVersion

    // The limit is inclusive: U8(1) takes 0 and 1 and ends the game for 2.
    uint8_t U8(uint8_t most = 255) {
        uint8_t v = 0;
        if (!in.ReadU8(v) || v > most) Damaged();
        return v;
    }
    int32_t I32(int32_t least = INT32_MIN, int32_t most = INT32_MAX) {
        int32_t v = 0;
        if (!in.ReadI32(v) || v < least || v > most) Damaged();
        return v;
    }
    // Reads a number of items, where recordSize is the least number of bytes one item takes. A
    // count that the remaining bytes cannot hold is refused before a loop or an allocation relies
    // on it: 1000 sounds of 4 bytes need 4000 bytes left.
    uint32_t Count(size_t recordSize, uint32_t most = UINT32_MAX) {
        uint32_t v = 0;
        if (!in.ReadU32(v) || v > most || !in.Fits(v, recordSize)) Damaged();
        return v;
    }
    // A finite float within [least, most].
    float F32(float least = -MaxFramePosition, float most = MaxFramePosition) {
        float v = 0;
        // The range test is negated as a whole because a NaN fails both comparisons and must count
        // as damage.
        if (!in.ReadF32(v) || !(v >= least && v <= most)) Damaged();
        return v;
    }
    Vector3 V3() {
        // x and y are read in their own declarations first, so that z is surely the third value
        // taken from the record.
        const float x = F32(), y = F32();
        return Vector3{x, y, F32()};
    }
    // Any float: what a script may have set as it liked (angles, a light direction).
    float AnyF32() {
        float v = 0;
        if (!in.ReadF32(v)) Damaged();
        return v;
    }
    Vector3 AnyV3() {
        const float x = AnyF32(), y = AnyF32();
        return Vector3{x, y, AnyF32()};
    }
    std::string String() {
        // Count has checked that this many bytes remain, so building the string from Peek stays
        // within the data.
        const uint32_t size = Count(1, MaxSavedString);
        std::string text(reinterpret_cast<const char *>(in.Peek()), size);
        in.Skip(size);
        return text;
    }
    void Skip(size_t n) {
        if (!in.Skip(n)) Damaged();
    }
    bool AtEnd() const { return in.Remaining() == 0; }
    // Does not return, so a reading method needs no fallback value after it, and the caller never
    // sees a value outside its limits.
    [[noreturn]] static void Damaged() { AbortGame(damagedSaveMessage); }

private:
    ByteCursor in;
};

// The limits match those the script setters keep, such as -45 to 90 for the rotation and 1 to 179
// for the field of view. A setter given a wider range needs the same here, or games saved with the
// new values would no longer restore.
void ReadSettings(SavedReader &in, GlobalSettingsRecord &g) {
    g.cameraHeight = in.F32(0.0f, Infinity);
    g.cameraRotation = in.F32(-45.0f, 90.0f);
    g.cameraFov = in.F32(1.0f, 179.0f);
    g.cameraMode = in.U8(1);
    g.lightMode = static_cast<int8_t>(in.U8());
    g.ambientLight = in.F32(0.0f, 1.0f);
    g.globalLightLevel = in.F32(0.0f, 1.0f);
    g.globalLightDirection = in.AnyV3();
    for (uint8_t &c : g.lightColor) c = in.U8();
    g.outlineWidth = in.I32(0);
    g.drawBackFaces = in.U8();
    for (int8_t &band : g.celShadingMap) band = static_cast<int8_t>(in.U8());
    g.shadowMode = in.U8(eShadowProjected);
    g.shadowStrength = in.F32(0.0f, 1.0f);
    g.turnSpeed = in.F32(0.0f, 360.0f);
    g.animationBlend = in.I32(0, MaxAnimationBlend);
    // An older record has no byte for these: reading one anyway would shift every later value.
    // Version 1 has neither, versions 2 and 3 have squarePixels, version 4 has both; a field not
    // read keeps the value the new record started with.
    if (in.version >= 2) g.squarePixels = in.U8(1);
    if (in.version >= 4) g.levelOfDetail = in.U8(1);
}

// The sound tables of the slots, each slot's animation loaded again from its file.
void ReadSlots(SavedReader &in, Solidar &s) {
    const uint32_t slots = in.Count(16, AnimationSlotCount);
    int32_t previous = -1;
    for (uint32_t i = 0; i < slots; ++i) {
        // Slots must rise, so none can come twice: after slot 3 the next must be at least 4. The
        // upper limit keeps the number within frameSounds.
        const int32_t slot = in.I32(previous + 1, MaxAnimationSlot);
        previous = slot;
        const std::string file = in.String();
        const int32_t startFrame = in.I32();
        const int32_t endFrame = in.I32();
        const uint32_t sounds = in.Count(4);
        if (!file.empty()) {
            // An animation needs the model that ReadObject loaded before; a record with one and
            // not the other is damaged.
            if (s.model.modelKind == NoModel) SavedReader::Damaged();
            LoadObjectAnimation(s, slot, startFrame, endFrame, file.c_str());
        } else if (slot != 0) {
            SavedReader::Damaged();  // only the normal view has a table without an animation
        }
        // Files changed since the save may hold other frame counts: the frames both have
        // keep their sounds.
        FrameSoundTable &table = *s.frameSounds[slot];
        // Runs over the saved count, not the table's, so that the reader ends at the next slot.
        // With 10 saved sounds and a table of 8 frames, the last two are read and dropped.
        for (uint32_t frame = 0; frame < sounds; ++frame) {
            const int32_t sound = in.I32();
            if (frame < static_cast<uint32_t>(table.frameCount)) table.soundNumbers[frame] = sound;
        }
    }
}

// Reads every joint whether or not the pose can be used, because the props follow directly after
// it.
void ReadFadePose(SavedReader &in, Solidar &s) {
    const uint32_t joints = in.Count(JointPoseBytes);
    // The buffer must exist and have exactly the saved number of joints; this keeps the writes
    // below within fadeFrom.
    const bool fits = joints > 0 && s.scratch.fadeFrom && static_cast<int32_t>(joints) == s.scratch.jointCount;
    for (uint32_t j = 0; j < joints; ++j) {
        JointPose pose;
        pose.translation = in.V3();
        pose.rotation.w = in.F32();
        pose.rotation.x = in.F32();
        pose.rotation.y = in.F32();
        pose.rotation.z = in.F32();
        pose.scale = in.V3();
        if (fits) s.scratch.fadeFrom[j] = pose;
    }
    // A model file changed since the save has other joints: the fade is left out.
    if (!fits) s.motion.fading = 0;
}

// The props, each loaded again and held by its joint's name; one whose joint the model no
// longer has is left out.
void ReadProps(SavedReader &in, Solidar &s) {
    // The least size of a prop is 37 bytes: the place in 1, two string lengths of 4 each, and
    // seven floats in 28 for offset, rotation and scale.
    const uint32_t props = in.Count(1 + 4 + 4 + 28, MaxProps);
    int32_t previous = 0;
    for (uint32_t i = 0; i < props; ++i) {
        const int32_t place = in.U8(MaxProps);
        // Places rise strictly from 1, so no place is filled twice and place - 1 is never
        // negative.
        if (place <= previous) SavedReader::Damaged();
        previous = place;
        const std::string file = in.String();
        const std::string joint = in.String();
        HeldProp held;
        for (float *v : {&held.offset.x, &held.offset.y, &held.offset.z, &held.rotation.x, &held.rotation.y,
                         &held.rotation.z})
            *v = in.F32(-MaxPropValue, MaxPropValue);
        held.scale = in.F32(0.0f, MaxPropValue);
        // F32 lets its lower limit 0 through, but a prop's scale must be above it, as in
        // SetPropScale.
        if (!(held.scale > 0)) SavedReader::Damaged();
        held.joint = FindJoint(s, joint.c_str());
        // Skipped only after all its fields are read, so the next prop starts at the right byte,
        // and before its file is loaded, so that file is not needed.
        if (held.joint < 0) continue;
        held.prop = LoadPropModel(file.c_str());
        if (!held.prop) AbortGame(errorMessage);
        held.jointName = joint;
        s.props[place - 1] = std::move(held);
    }
}

// The pose the saved game showed, evaluated again from the restored state.
void RestorePose(Solidar &s) {
    const Motion &m = s.motion;
    // Nothing to evaluate without a model or with a negative posedSlot, which the record allows
    // down to -1.
    if (m.posedSlot < 0 || s.model.modelKind == NoModel) return;
    // A fade still set here has its starting pose: ReadFadePose clears the flag when it could not
    // fill fadeFrom.
    if (m.fading) {
        UpdateBlendedPose(s.model, m.posedSlot, m.posedFrame, s.scratch.fadeFrom.get(), m.posedWeight);
    } else {
        s.model.UpdatePose(m.posedSlot, m.posedFrame);
    }
}

// Fills the object of one character: the one its restored handles designate, or a new one.
std::unique_ptr<Solidar> ReadObject(SavedReader &in, int32_t character) {
    // Taking over the object behind a restored handle keeps the script's pointer to it valid. The
    // move also leaves the entry null, which is how ReadBody and FinishRestore tell that a handle
    // was matched.
    std::unique_ptr<Solidar> s = std::move(restoredHandles[character]);
    if (!s) {
        s.reset(new (std::nothrow) Solidar);
        if (!s) AbortGame(outOfMemoryMessage);
    }
    s->agsChar = engine->GetCharacter(character);
    // Slot 0 has to have a table before ReadSlots, which fills it in place when the slot was saved
    // without an animation file.
    s->frameSounds[0] = SoundTableOrAbort(1);
    const std::string modelFile = in.String();
    if (!modelFile.empty()) LoadObjectModel(*s, modelFile.c_str());
    ReadSlots(in, *s);
    s->model.position = in.AnyV3();
    s->model.orientation = in.AnyV3();
    // 0 is the inclusive lower limit, so the next line has to refuse it separately.
    s->model.scale = in.F32(0.0f, Infinity);
    if (!(s->model.scale > 0)) SavedReader::Damaged();
    s->lastX = in.I32();
    s->lastY = in.I32();
    s->faceTargetX = in.I32();
    s->faceTargetY = in.I32();
    s->facePending = in.U8(1);
    s->lastView = in.I32();
    s->lastLoop = in.I32();
    s->extraView = in.I32();
    s->currentSlot = in.I32(0, MaxAnimationSlot);
    s->framePosition = in.F32();
    s->lastFramePosition = in.F32();
    s->spriteSlot = in.I32(0);
    s->pictureLeft = in.I32(-MaxPictureCoordinate, MaxPictureCoordinate);
    s->pictureTop = in.I32(-MaxPictureCoordinate, MaxPictureCoordinate);
    s->pictureRight = in.I32(-MaxPictureCoordinate, MaxPictureCoordinate);
    s->pictureBottom = in.I32(-MaxPictureCoordinate, MaxPictureCoordinate);
    s->blitOffsetX = in.I32(-MaxPictureCoordinate, MaxPictureCoordinate);
    s->shadowShown = in.U8(1);
    s->shadowPixel = in.I32();
    s->pictureYOffset = in.I32(-MaxPictureCoordinate, MaxPictureCoordinate);
    s->savedIdleTime = in.I32();
    s->flags = in.U8(InterpolationFlag);
    s->extraAnimation = in.U8(ExtraPlaying);
    Motion &m = s->motion;
    m.turning = in.U8(1);
    m.turnTarget = in.AnyF32();
    m.posedSlot = in.I32(-1, MaxAnimationSlot);
    m.posedFrame = in.F32();
    m.posedWeight = in.F32(0.0f, 1.0f);
    m.wasStanding = in.U8(1);
    m.fading = in.U8(1);
    m.fadeFrame = in.I32(0, MaxAnimationBlend);
    m.fadeLength = in.I32(0, MaxAnimationBlend);
    m.facing = in.U8(1);
    m.faceFromX = in.I32();
    m.faceFromY = in.I32();
    // Has to follow both the model, whose joint count it compares, and the fading flag, which it
    // may clear.
    ReadFadePose(in, *s);
    if (in.version >= 3) ReadProps(in, *s);
    // Comes last because it uses the loaded animations, the motion fields and the fade pose
    // restored above.
    RestorePose(*s);
    s->dirty = 1;
    return s;
}

// Everything the record holds, read in full before anything live changes.
struct RestoredGame {
    GlobalSettingsRecord settings;
    std::unique_ptr<Solidar> table[SolidarTableSize];
    // Sprite numbers by character index, 0 where there is none.
    int32_t orphans[SolidarTableSize] = {};
};

void ReadBody(SavedReader &in, RestoredGame &game) {
    ReadSettings(in, game.settings);
    const int32_t characters = engine->GetNumCharacters();
    // Objects are accepted only for characters this game has and the table can hold. With 10
    // characters the highest index is 9; with none, any object in the record counts as damage.
    const int32_t characterLimit = characters < SolidarTableSize ? characters : SolidarTableSize;
    const uint32_t objects = in.Count(4, SolidarTableSize);
    int32_t previous = -1;
    for (uint32_t i = 0; i < objects; ++i) {
        // Rising indices mean that each character is filled at most once; a second entry would
        // find its restored handle already taken.
        const int32_t character = in.I32(previous + 1, characterLimit - 1);
        previous = character;
        game.table[character] = ReadObject(in, character);
    }
    const uint32_t orphans = in.Count(8, SolidarTableSize);
    for (uint32_t i = 0; i < orphans; ++i) {
        const int32_t character = in.I32(0, SolidarTableSize - 1);
        game.orphans[character] = in.I32(0);
    }
    // Bytes left over show that the record and the fields read here do not agree, even though each
    // value passed its own test.
    if (!in.AtEnd()) SavedReader::Damaged();
    // Every restored handle names a character the saved table held.
    for (const auto &handle : restoredHandles) {
        if (handle) SavedReader::Damaged();
    }
}

// The whole record through FRead, a chunk at a time: a damaged length asks for no more
// memory than the data holds.
std::vector<uint8_t> ReadRecord(int32_t handle, uint32_t &version) {
    std::vector<uint8_t> bytes(SavedDataHeaderSize);
    // The header is read alone first, because only its length tells how much more to ask for.
    if (engine->FRead(bytes.data(), SavedDataHeaderSize, handle) != static_cast<int>(SavedDataHeaderSize))
        SavedReader::Damaged();
    ByteCursor header(bytes);
    uint32_t length = 0;
    version = 0;
    // The tests run left to right in the order of the bytes, so each read starts where the last
    // one ended. The length includes the header, so one smaller than the header is impossible.
    if (!header.Expect(SavedDataMagic) || !header.ReadU32(version) || version < 1 || !header.ReadU32(length) ||
        length < SavedDataHeaderSize)
        SavedReader::Damaged();
    // Tested once the magic text and the length have passed, so that unrelated data is reported as
    // damaged and not as a newer save.
    if (version > SavedDataVersion) AbortGame(newerSaveMessage);
    while (bytes.size() < length) {
        // A length of 100000 takes two reads, 65536 bytes and then the rest. A length far beyond
        // the real data fails at the first short read, having grown the buffer by one chunk too
        // many at most.
        const size_t want = std::min<size_t>(ReadChunk, length - bytes.size());
        const size_t at = bytes.size();
        bytes.resize(at + want);
        if (engine->FRead(bytes.data() + at, static_cast<int32_t>(want), handle) != static_cast<int>(want))
            SavedReader::Damaged();
    }
    // With the header gone, the reader starts directly at the settings.
    bytes.erase(bytes.begin(), bytes.begin() + SavedDataHeaderSize);
    return bytes;
}

// Settings as the saved game had them, with what follows from them: the camera's matrices
// and the blenders of the light.
void ApplySettings(const GlobalSettingsRecord &saved) {
    // The assignment also overwrites the matrices, which the record does not hold, so both
    // rebuilding steps have to follow it.
    GlobalSettings = saved;
    RebuildCamera();
    // RebuildCamera sets viewMatrix only with the camera on; with it off, the fixed view has to be
    // built here.
    if (!GlobalSettings.cameraMode) RebuildFixedView();
    // As at start-up, then the blenders of the saved mode and colour.
    set_trans_blender(0, 0, 0, 0);
    ApplyLightColor(GlobalSettings, saved.lightColor[0], saved.lightColor[1], saved.lightColor[2]);
}

}  // namespace

// Builds the whole record in memory and hands it to the engine in one write, since the length in
// the header is known only at the end.
void SaveGameData(int32_t handle) {
    ByteWriter out;
    out.Text(SavedDataMagic);
    out.U32(SavedDataVersion);
    out.U32(0);  // the length, once known
    try {
        WriteSettings(out, GlobalSettings);
        uint32_t objects = 0;
        for (const auto &s : solidarTable) objects += s ? 1 : 0;
        out.U32(objects);
        for (int32_t i = 0; i < SolidarTableSize; ++i) {
            if (solidarTable[i]) WriteObject(out, i, *solidarTable[i]);
        }
        uint32_t orphans = 0;
        for (int32_t sprite : orphanedSprites) orphans += sprite != 0 ? 1 : 0;
        out.U32(orphans);
        for (int32_t i = 0; i < SolidarTableSize; ++i) {
            if (orphanedSprites[i] == 0) continue;
            out.I32(i);
            out.I32(orphanedSprites[i]);
        }
    } catch (const std::bad_alloc &) {
        AbortGame(outOfMemoryMessage);
    }
    // Offset 12 is the third header field, after the magic text and the version. The size counts
    // the header too, as ReadRecord expects.
    out.PatchU32(12, static_cast<uint32_t>(out.Size()));
    std::vector<uint8_t> bytes = out.Take();
    engine->FWrite(bytes.data(), static_cast<int32_t>(bytes.size()), handle);
}

void RestoreGameData(int32_t handle) {
    std::unique_ptr<RestoredGame> game;
    try {
        uint32_t version = 0;
        const std::vector<uint8_t> bytes = ReadRecord(handle, version);
        game.reset(new RestoredGame);
        SavedReader in(bytes, version);
        ReadBody(in, *game);
    } catch (const std::bad_alloc &) {
        AbortGame(outOfMemoryMessage);
    }
    // Reached only when the whole record has been read and accepted; any damage ends the game
    // before this line.
    ApplySettings(game->settings);
    ReplaceAllSolidars(game->table, game->orphans);
    restoreUnderWay = 0;
    // Tells FinishRestore that the table is already the saved one, so it must leave the restored
    // sprite numbers alone.
    restoreDataApplied = 1;
}

// Completes both kinds of restore: after RestoreGameData it mainly resets the flags, and without
// it the live objects are put in order here.
void FinishRestore() {
    // Every restored handle names a character whose object the plugin data filled: handles
    // of this plugin's format without its data, or beside data that lacks their
    // character, are damaged.
    for (const auto &handle : restoredHandles) {
        if (handle) AbortGame(damagedSaveMessage);
    }
    if (!restoreDataApplied) {
        for (int i = 0; i < SolidarTableSize; ++i) {
            if (solidarTable[i]) {
                // 0 means that no sprite is shown, which OpaqueAt relies on; the old number must
                // not be used again, and the dirty mark has the object drawn anew.
                solidarTable[i]->spriteSlot = 0;
                solidarTable[i]->dirty = 1;
            }
            orphanedSprites[i] = 0;
        }
    }
    restoreUnderWay = 0;
    // Cleared only after the test above, so that a later saved game without a record is not taken
    // for one with it.
    restoreDataApplied = 0;
    restoredInThisRoom = 1;
}

}  // namespace solidar
