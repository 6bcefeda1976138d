// What Solidar keeps in a saved game: a small record for each script handle (the engine's
// managed pool) and one record of plugin data (written at the save event, read at the
// restore event). Both are little-endian and versioned; a reader accepts every version up
// to its own and fills what an older one lacks with the values a new object has.
//
// Handle record (Serialize), 12 bytes:
//   "SLDH", u32 version, i32 character number, or -1 for an object the script deleted but
//   still holds. A record of 1 byte is a handle saved before saved games kept 3-D
//   characters: it comes back as a handle that every function refuses.
//
// Plugin data, version 1:
//   "SOLIDARS", u32 version, u32 length of the whole record
//   settings: f32 cameraHeight, cameraRotation, cameraFov; u8 cameraMode (0 or 1); i8 lightMode;
//     f32 ambientLight, globalLightLevel; 3 f32 globalLightDirection; 3 u8 lightColor;
//     i32 outlineWidth; u8 drawBackFaces; 16 i8 celShadingMap; u8 shadowMode;
//     f32 shadowStrength, turnSpeed; i32 animationBlend
//   u32 object count, then per object (ascending character numbers):
//     i32 character; string model file (empty = none)
//     u32 slot count, per slot with a sound table: i32 slot; string animation file (empty
//       = no animation); i32 start frame, end frame; u32 sound count; that many i32 sounds
//     3 f32 position, 3 f32 orientation (radians, as the model keeps it), f32 scale
//     i32 lastX, lastY, faceTargetX, faceTargetY; u8 facePending; i32 lastView, lastLoop,
//       extraView, currentSlot; f32 framePosition, lastFramePosition; i32 spriteSlot,
//       pictureLeft, pictureTop, pictureRight, pictureBottom, blitOffsetX; u8 shadowShown;
//       i32 shadowPixel, pictureYOffset, savedIdleTime; u8 flags, extraAnimation
//     motion: u8 turning; f32 turnTarget; i32 posedSlot; f32 posedFrame, posedWeight;
//       u8 wasStanding, fading; i32 fadeFrame, fadeLength; u8 facing; i32 faceFromX,
//       faceFromY
//     u32 joint count of the pose a cross-fade starts from (0 = none), per joint 3 f32
//       translation, 4 f32 rotation (w, x, y, z), 3 f32 scale
//   u32 orphaned sprite count, per sprite: i32 character, i32 sprite number
//   A string is a u32 byte count and the bytes, exactly as the script gave them.
// Version 2 adds to the settings, after animationBlend: u8 squarePixels (0 or 1).
// Version 3 adds to each object, after the cross-fade's pose: u32 prop count (at most 8),
//   per prop (ascending places): u8 place (1 to 8); string model file; string joint name;
//   3 f32 offset, 3 f32 rotation (radians); f32 scale (all within +-1e6, the scale above 0).
// Version 4 adds to the settings, after squarePixels: u8 levelOfDetail (0 or 1).
// Models and animations are loaded again from their files, not stored.
#pragma once

#include <cstdint>

namespace solidar {

constexpr char SavedHandleMagic[] = "SLDH";
constexpr uint32_t SavedHandleVersion = 1;
constexpr int32_t SavedHandleSize = 12;
constexpr int32_t OldSavedHandleSize = 1;  // what the plugin wrote before version 1
constexpr int32_t DeletedObjectCharacter = -1;

constexpr char SavedDataMagic[] = "SOLIDARS";
constexpr uint32_t SavedDataVersion = 4;
constexpr uint32_t SavedDataHeaderSize = 16;  // magic, version, length
constexpr uint32_t MaxSavedString = 4096;     // file names

}  // namespace solidar
