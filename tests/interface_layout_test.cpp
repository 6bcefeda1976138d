// The vtable slot of every method of the engine interface, read from the member-function
// pointers the compiler makes for them: a method declared in the wrong place, or a slot
// left out, moves every slot after it and fails here. The record offsets and sizes are
// checked at compile time in ags/agsplugin.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ags/agsplugin.h"

namespace {

// On the Itanium C++ ABI (gcc and clang on Linux) a pointer to a virtual member function
// holds 1 + the method's byte offset in the vtable, next to a this-adjustment of 0.
template <typename Method>
long SlotOf(Method method) {
    // The copy below reads exactly two words from the pointer. On an ABI with member pointers of
    // another size this stops the build instead of letting the test read past the pointer or
    // misread its parts.
    static_assert(sizeof(Method) == 2 * sizeof(uintptr_t), "an Itanium member-function pointer");
    uintptr_t words[2];
    // The language has no cast from a member-function pointer to an integer, so the bytes are
    // copied out to be examined.
    std::memcpy(words, &method, sizeof words);
    // An odd first word marks a virtual method, since 1 is added to an offset that is a multiple
    // of the pointer size. A nonzero second word means the method is reached through a base placed
    // elsewhere in the object, whose slot would belong to another vtable. The result -1 equals no
    // expected slot, so either case shows up as a failure.
    if ((words[0] & 1) == 0 || words[1] != 0) return -1;  // not a virtual method of the class itself
    // With 8-byte pointers, the method in slot 3 lies at byte offset 24 and its first word holds
    // 25, so (25 - 1) / 8 gives 3 again.
    return static_cast<long>((words[0] - 1) / sizeof(void *));
}

// One row of a layout table. Rows are filled by position, and expected and actual have the same
// type, so swapping them would compile and only make the failure text misleading.
struct Slot {
    const char *name;
    long expected;
    long actual;
};

void ExpectSlots(const Slot *slots, size_t count) {
    // EXPECT_EQ carries on after a mismatch, so a shift is reported in full. An extra virtual
    // method declared just after GetScreen, for example, would raise the actual slot of
    // RequestEventHook and of each row after it by one, and the first name reported shows where to
    // look.
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(slots[i].actual, slots[i].expected) << slots[i].name;
}

}  // namespace

// No engine object is needed, as the slots come from the method pointers alone and nothing is
// called. Each name must stay unique within the interface: with an overload, the type of the
// pointer passed to SlotOf could not be deduced and the table would not compile.
TEST(InterfaceLayout, EngineMethodsSitInTheirLinuxSlots) {
    // The expected numbers are written out by hand and run from 0 to 70 without a gap,
    // independently of the declaration they check. Deriving them from that declaration would make
    // the comparison pass whatever the order. A virtual destructor in front would shift them all,
    // since this ABI gives it two slots.
    const Slot slots[] = {
        {"AbortGame", 0, SlotOf(&IAGSEngine::AbortGame)},
        {"GetEngineVersion", 1, SlotOf(&IAGSEngine::GetEngineVersion)},
        {"RegisterScriptFunction", 2, SlotOf(&IAGSEngine::RegisterScriptFunction)},
        {"GetScreen", 3, SlotOf(&IAGSEngine::GetScreen)},
        {"RequestEventHook", 4, SlotOf(&IAGSEngine::RequestEventHook)},
        {"GetSavedData", 5, SlotOf(&IAGSEngine::GetSavedData)},
        {"GetVirtualScreen", 6, SlotOf(&IAGSEngine::GetVirtualScreen)},
        {"DrawText", 7, SlotOf(&IAGSEngine::DrawText)},
        {"GetScreenDimensions", 8, SlotOf(&IAGSEngine::GetScreenDimensions)},
        {"GetRawBitmapSurface", 9, SlotOf(&IAGSEngine::GetRawBitmapSurface)},
        {"ReleaseBitmapSurface", 10, SlotOf(&IAGSEngine::ReleaseBitmapSurface)},
        {"GetMousePosition", 11, SlotOf(&IAGSEngine::GetMousePosition)},
        {"GetCurrentRoom", 12, SlotOf(&IAGSEngine::GetCurrentRoom)},
        {"GetNumBackgrounds", 13, SlotOf(&IAGSEngine::GetNumBackgrounds)},
        {"GetCurrentBackground", 14, SlotOf(&IAGSEngine::GetCurrentBackground)},
        {"GetBackgroundScene", 15, SlotOf(&IAGSEngine::GetBackgroundScene)},
        {"GetBitmapDimensions", 16, SlotOf(&IAGSEngine::GetBitmapDimensions)},
        {"FWrite", 17, SlotOf(&IAGSEngine::FWrite)},
        {"FRead", 18, SlotOf(&IAGSEngine::FRead)},
        {"DrawTextWrapped", 19, SlotOf(&IAGSEngine::DrawTextWrapped)},
        {"SetVirtualScreen", 20, SlotOf(&IAGSEngine::SetVirtualScreen)},
        {"LookupParserWord", 21, SlotOf(&IAGSEngine::LookupParserWord)},
        {"BlitBitmap", 22, SlotOf(&IAGSEngine::BlitBitmap)},
        {"PollSystem", 23, SlotOf(&IAGSEngine::PollSystem)},
        {"GetNumCharacters", 24, SlotOf(&IAGSEngine::GetNumCharacters)},
        {"GetCharacter", 25, SlotOf(&IAGSEngine::GetCharacter)},
        {"GetGameOptions", 26, SlotOf(&IAGSEngine::GetGameOptions)},
        {"GetPalette", 27, SlotOf(&IAGSEngine::GetPalette)},
        {"SetPalette", 28, SlotOf(&IAGSEngine::SetPalette)},
        {"GetPlayerCharacter", 29, SlotOf(&IAGSEngine::GetPlayerCharacter)},
        {"RoomToViewport", 30, SlotOf(&IAGSEngine::RoomToViewport)},
        {"ViewportToRoom", 31, SlotOf(&IAGSEngine::ViewportToRoom)},
        {"GetNumObjects", 32, SlotOf(&IAGSEngine::GetNumObjects)},
        {"GetObject", 33, SlotOf(&IAGSEngine::GetObject)},
        {"GetSpriteGraphic", 34, SlotOf(&IAGSEngine::GetSpriteGraphic)},
        {"CreateBlankBitmap", 35, SlotOf(&IAGSEngine::CreateBlankBitmap)},
        {"FreeBitmap", 36, SlotOf(&IAGSEngine::FreeBitmap)},
        {"GetRoomMask", 37, SlotOf(&IAGSEngine::GetRoomMask)},
        {"GetViewFrame", 38, SlotOf(&IAGSEngine::GetViewFrame)},
        {"GetWalkbehindBaseline", 39, SlotOf(&IAGSEngine::GetWalkbehindBaseline)},
        {"GetScriptFunctionAddress", 40, SlotOf(&IAGSEngine::GetScriptFunctionAddress)},
        {"GetBitmapTransparentColor", 41, SlotOf(&IAGSEngine::GetBitmapTransparentColor)},
        {"GetAreaScaling", 42, SlotOf(&IAGSEngine::GetAreaScaling)},
        {"IsGamePaused", 43, SlotOf(&IAGSEngine::IsGamePaused)},
        {"GetRawPixelColor", 44, SlotOf(&IAGSEngine::GetRawPixelColor)},
        {"GetSpriteWidth", 45, SlotOf(&IAGSEngine::GetSpriteWidth)},
        {"GetSpriteHeight", 46, SlotOf(&IAGSEngine::GetSpriteHeight)},
        {"GetTextExtent", 47, SlotOf(&IAGSEngine::GetTextExtent)},
        {"PrintDebugConsole", 48, SlotOf(&IAGSEngine::PrintDebugConsole)},
        {"PlaySoundChannel", 49, SlotOf(&IAGSEngine::PlaySoundChannel)},
        {"IsChannelPlaying", 50, SlotOf(&IAGSEngine::IsChannelPlaying)},
        {"MarkRegionDirty", 51, SlotOf(&IAGSEngine::MarkRegionDirty)},
        {"GetMouseCursor", 52, SlotOf(&IAGSEngine::GetMouseCursor)},
        {"GetRawColorComponents", 53, SlotOf(&IAGSEngine::GetRawColorComponents)},
        {"MakeRawColorPixel", 54, SlotOf(&IAGSEngine::MakeRawColorPixel)},
        {"GetFontType", 55, SlotOf(&IAGSEngine::GetFontType)},
        {"CreateDynamicSprite", 56, SlotOf(&IAGSEngine::CreateDynamicSprite)},
        {"DeleteDynamicSprite", 57, SlotOf(&IAGSEngine::DeleteDynamicSprite)},
        {"IsSpriteAlphaBlended", 58, SlotOf(&IAGSEngine::IsSpriteAlphaBlended)},
        {"UnrequestEventHook", 59, SlotOf(&IAGSEngine::UnrequestEventHook)},
        {"BlitSpriteTranslucent", 60, SlotOf(&IAGSEngine::BlitSpriteTranslucent)},
        {"BlitSpriteRotated", 61, SlotOf(&IAGSEngine::BlitSpriteRotated)},
        {"DisableSound", 62, SlotOf(&IAGSEngine::DisableSound)},
        {"CanRunScriptFunctionNow", 63, SlotOf(&IAGSEngine::CanRunScriptFunctionNow)},
        {"CallGameScriptFunction", 64, SlotOf(&IAGSEngine::CallGameScriptFunction)},
        {"NotifySpriteUpdated", 65, SlotOf(&IAGSEngine::NotifySpriteUpdated)},
        {"SetSpriteAlphaBlended", 66, SlotOf(&IAGSEngine::SetSpriteAlphaBlended)},
        {"QueueGameScriptFunction", 67, SlotOf(&IAGSEngine::QueueGameScriptFunction)},
        {"RegisterManagedObject", 68, SlotOf(&IAGSEngine::RegisterManagedObject)},
        {"AddManagedObjectReader", 69, SlotOf(&IAGSEngine::AddManagedObjectReader)},
        {"RegisterUnserializedObject", 70, SlotOf(&IAGSEngine::RegisterUnserializedObject)},
    };
    // Slots 0 to 70 make 71 rows, so a row dropped from the table is noticed even though the
    // remaining rows would still match. This counts rows and not declared methods, so a method
    // added at the end of the interface needs its own row and a higher number here.
    ASSERT_EQ(std::size(slots), 71u);
    ExpectSlots(slots, std::size(slots));
}

// These interfaces are separate classes with a vtable each, so the numbering starts again at 0 for
// each of them. The names carry the class because the slot numbers repeat and a failure prints
// only the name and the two numbers.
TEST(InterfaceLayout, EditorAndCallbackMethodsSitInTheirSlots) {
    // Four rows belong to the editor, three to the managed object and one to the reader. A row can
    // stand anywhere in the table, as each is compared with its own expected number and not with
    // its position.
    const Slot slots[] = {
        {"IAGSEditor::GetEditorHandle", 0, SlotOf(&IAGSEditor::GetEditorHandle)},
        {"IAGSEditor::GetWindowHandle", 1, SlotOf(&IAGSEditor::GetWindowHandle)},
        {"IAGSEditor::RegisterScriptHeader", 2, SlotOf(&IAGSEditor::RegisterScriptHeader)},
        {"IAGSEditor::UnregisterScriptHeader", 3, SlotOf(&IAGSEditor::UnregisterScriptHeader)},
        {"IAGSScriptManagedObject::Dispose", 0, SlotOf(&IAGSScriptManagedObject::Dispose)},
        {"IAGSScriptManagedObject::GetType", 1, SlotOf(&IAGSScriptManagedObject::GetType)},
        {"IAGSScriptManagedObject::Serialize", 2, SlotOf(&IAGSScriptManagedObject::Serialize)},
        {"IAGSManagedObjectReader::Unserialize", 0, SlotOf(&IAGSManagedObjectReader::Unserialize)},
    };
    ExpectSlots(slots, std::size(slots));
}
