#include "host/frame_update.h"

#include <allegro.h>

#include <algorithm>

#include "camera/camera.h"
#include "host/sprite_layout.h"
#include "math/angles.h"
#include "render/floor_shadow.h"
#include "render/outline.h"
#include "render/render_pipeline.h"
#include "state/engine.h"
#include "state/global_settings.h"
#include "state/render_targets.h"
#include "state/screen.h"
#include "state/solidar_table.h"

namespace solidar {

namespace {

// Model heading for each engine loop: down, left, right, up, then the diagonals.
constexpr float LoopHeadings[8] = {
    0.0f,                // 0 down, toward the viewer
    float(-HalfPi),      // 1 left
    float(HalfPi),       // 2 right
    float(Pi),           // 3 up
    float(Pi / 4),       // 4 down-right
    float(3 * Pi / 4),   // 5 up-right
    float(-Pi / 4),      // 6 down-left
    float(-3 * Pi / 4),  // 7 up-left
};

// A slot chosen by the view but never loaded has no table: it plays as one frame 0.
int32_t AnimationLength(const Solidar &obj) {
    const FrameSoundTable *sounds = obj.frameSounds[obj.currentSlot].get();
    return sounds ? sounds->frameCount : 1;
}

void PlayFrameSound(const Solidar &obj, int frame) {
    const FrameSoundTable *sounds = obj.frameSounds[obj.currentSlot].get();
    if (!sounds || frame < 0 || frame >= sounds->frameCount) return;
    int32_t sound = sounds->soundNumbers[frame];
    if (sound != 0 && playSoundFunction) playSoundFunction(sound);
}

void AdvanceClock(Solidar &obj, const AGSCharacter &ch) {
    // A speed of 0 or below would divide by zero: the clock stands still.
    if (ch.animspeed > 0) obj.framePosition = obj.framePosition + 1.0 / ch.animspeed;
}

void HandleEndOfAnimation(Solidar &obj, AGSCharacter &ch) {
    const bool interpolate = obj.flags & InterpolationFlag;
    const int32_t length = AnimationLength(obj);
    const bool ended = interpolate ? obj.framePosition + 1 >= length : obj.framePosition >= length;
    if (!ended) return;
    if (ch.view == ch.idleview && obj.savedIdleTime != 0) {
        // The engine would keep the idle view up: end it here so the next step sees it.
        ch.view = ch.defview;
        obj.lastView = ch.idleview;
    } else if (ch.view != ch.idleview && ch.view == obj.extraView) {
        if (unlockViewFunction) unlockViewFunction(&ch);
    } else if (interpolate) {
        // The last keyframe equals the first, so the cycle is length - 1 frames long.
        obj.framePosition = obj.framePosition - length + 1;
    } else {
        obj.framePosition = 0;
    }
}

void HandleViewChange(Solidar &obj, AGSCharacter &ch) {
    if (obj.lastView == ch.view) return;
    obj.framePosition = 0;
    obj.lastFramePosition = -1.0f;
    if (ch.view == ch.defview) {
        obj.currentSlot = 0;
    } else if (ch.view == ch.talkview) {
        obj.currentSlot = 1;
    } else if (ch.view == ch.idleview) {
        obj.currentSlot = 2;
        obj.savedIdleTime = ch.idletime;
        ch.idletime = 0;
    } else if (ch.view == ch.thinkview) {
        obj.currentSlot = 3;
    }
    if (obj.lastView == ch.idleview) ch.idletime = static_cast<int16_t>(obj.savedIdleTime);
    obj.lastView = ch.view;
    obj.dirty = 1;
}

void HandleLoopChange(Solidar &obj, const AGSCharacter &ch) {
    if (obj.lastLoop == ch.loop) return;
    // Loops past the eight directions have no heading: the model keeps its own.
    if (ch.loop >= 0 && ch.loop < 8) obj.model.SetOrientation(0, LoopHeadings[ch.loop], 0);
    obj.lastLoop = ch.loop;
    obj.dirty = 1;
}

void PoseAndPlaySounds(Solidar &obj, const AGSCharacter &ch) {
    if (ch.view == ch.defview && ch.walking == 0 && ch.animating == 0) obj.framePosition = 0;
    const int frame = static_cast<int>(obj.framePosition);
    const int lastFrame = static_cast<int>(obj.lastFramePosition);
    if (obj.flags & InterpolationFlag) {
        if (obj.framePosition == obj.lastFramePosition) return;
        obj.model.UpdatePose(obj.currentSlot, obj.framePosition);
        if (lastFrame != frame) PlayFrameSound(obj, frame);
    } else {
        if (lastFrame == frame) return;
        obj.model.UpdatePose(obj.currentSlot, static_cast<float>(frame));
        PlayFrameSound(obj, frame);
    }
    obj.lastFramePosition = obj.framePosition;
    obj.dirty = 1;
}

void Place(Solidar &obj, const AGSCharacter &ch) {
    if (obj.lastX == ch.x && obj.lastY == ch.y) return;
    if (GlobalSettings.cameraMode) {
        obj.lastX = ch.x;
        obj.lastY = ch.y;
        obj.model.position = MapRoomToFloor(GlobalSettings.floorMatrix, resolutionFactor, ch.x, ch.y);
    } else {
        // lastX/lastY stay as they are, so a later switch to camera mode places the model.
        obj.model.position = Vector3{0, 0, 0};
    }
    obj.dirty = 1;
}

void FaceTarget(Solidar &obj) {
    const double heading = FloorHeading(GlobalSettings.floorMatrix, resolutionFactor, obj.model.position,
                                        obj.faceTargetX, obj.faceTargetY);
    obj.model.SetOrientation(0, static_cast<float>(heading), 0);
    obj.facePending = 0;
}

// The floor shadow comes first, so that the model covers it; only the camera has a floor.
PixelRect DrawShadow(Solidar &obj, const RenderTarget &target) {
    obj.shadowShown = 0;
    const bool wanted = GlobalSettings.cameraMode && GlobalSettings.shadowMode == eShadowProjected &&
                        GlobalSettings.shadowStrength > 0;
    if (!wanted) return PixelRect{target.width, -1, target.height, -1};
    const PixelRect shadow = DrawFloorShadow(obj.model, GlobalSettings, target);
    obj.shadowShown = !shadow.Empty();
    obj.shadowPixel = ShadowPixel(colourDepth, GlobalSettings.shadowStrength);
    return shadow;
}

// Renders the model (and its outline) and returns the rectangle the picture covers.
PixelRect RenderModelAndOutline(Solidar &obj, const RenderTarget &target) {
    PixelRect drawn = Render(obj.model, GlobalSettings, target);
    // An outline as wide as the screen already covers it: a wider one draws nothing more,
    // and would only cost lines and overflow the rectangle's arithmetic.
    const int32_t width = std::min(GlobalSettings.outlineWidth, screenWidth);
    if (width == 0) return drawn;
    const PixelRect outline = DrawOutline(obj.model, target, width);
    if (!drawn.Empty()) {
        drawn = PixelRect{drawn.left - width, drawn.right + width, drawn.top - width,
                          drawn.bottom + width};
    }
    // Edges without a neighbour may be drawn outside the widened rectangle.
    return RectUnion(drawn, outline);
}

// The rectangle of everything drawn: shadow, model and outline.
PixelRect RenderModel(Solidar &obj) {
    const RenderTarget target = OffscreenTarget();
    const PixelRect shadow = DrawShadow(obj, target);
    return RectUnion(shadow, RenderModelAndOutline(obj, target));
}

void CopyToSprite(const Solidar &obj, const PixelRect &r, const SpriteLayout &layout, BITMAP *sprite) {
    if (!obj.shadowShown) {
        blit(offscreenBitmap, sprite, r.left, r.top, layout.destX, 0, layout.width, layout.height);
        return;
    }
    CopyWithShadow(OffscreenTarget(), r, sprite, layout.destX, GlobalSettings.shadowStrength);
    // Only 32-bit sprites carry alpha; the others show the shadow dithered.
    if (colourDepth == 32) engine->SetSpriteAlphaBlended(obj.spriteSlot, 1);
}

// The engine ends the game when asked for a loop a view lacks: only loops and frames it
// has are asked for.
int LoopsToPatch(int32_t view, int loops) {
    return loopCountFunction ? std::min(loops, static_cast<int>(loopCountFunction(view + 1))) : loops;
}

void PatchFrame(int32_t view, int loop, int frame, int32_t sprite) {
    if (frameCountFunction && frame >= frameCountFunction(view + 1, loop)) return;
    // A frame the engine does not have is left alone.
    if (AGSViewFrame *record = engine->GetViewFrame(view + 1, loop, frame)) record->pic = sprite;
}

void PatchViewFrames(const Solidar &obj, const AGSCharacter &ch) {
    const int loops = (ch.flags & CHF_NODIAGONAL) ? 4 : 8;
    const int32_t sprite = obj.spriteSlot;
    auto patchFirstFrames = [&](int32_t view) {
        const int patched = LoopsToPatch(view, loops);
        for (int loop = 0; loop < patched; ++loop) PatchFrame(view, loop, 0, sprite);
    };
    if (ch.defview >= 0) {
        const int patched = LoopsToPatch(ch.defview, loops);
        for (int loop = 0; loop < patched; ++loop) {
            PatchFrame(ch.defview, loop, 0, sprite);
            PatchFrame(ch.defview, loop, 1, sprite);
        }
    }
    if (ch.talkview >= 0) patchFirstFrames(ch.talkview);
    if (ch.idleview > 0) patchFirstFrames(ch.idleview);  // the game's first view is never an idle view
    if (ch.thinkview >= 0) patchFirstFrames(ch.thinkview);
    if (obj.extraView >= 0) patchFirstFrames(obj.extraView);
}

// A picture with nothing in it: one transparent pixel that picking never reaches.
void ShowNothing(Solidar &obj, AGSCharacter &ch) {
    obj.spriteSlot = engine->CreateDynamicSprite(colourDepth, 1, 1);
    if (obj.spriteSlot != 0) {
        BITMAP *sprite = engine->GetSpriteGraphic(obj.spriteSlot);
        if (sprite) clear_to_color(sprite, TransparentColour());
    }
    obj.screenLeft = 0;
    obj.screenTop = 0;
    obj.screenRight = -1;
    obj.screenBottom = -1;
    obj.blitOffsetX = 0;
    obj.pictureYOffset = 0;
    ch.pic_yoffs = 0;
}

void RenderCharacter(Solidar &obj, AGSCharacter &ch) {
    if (obj.spriteSlot != 0) engine->DeleteDynamicSprite(obj.spriteSlot);
    obj.spriteSlot = 0;
    const int32_t res = resolutionFactor;
    int cx, cy;
    if (GlobalSettings.cameraMode) {
        cx = ch.x * res;
        cy = ch.y * res;
    } else {
        cx = offscreenBitmap->w / 2;
        cy = offscreenBitmap->h / 2;
    }
    if (GlobalSettings.cameraMode && obj.facePending) FaceTarget(obj);

    const PixelRect r = RenderModel(obj);
    if (r.Empty()) {
        ShowNothing(obj, ch);
    } else {
        obj.screenLeft = r.left / res;
        obj.screenTop = r.top / res;
        obj.screenRight = r.right / res;
        obj.screenBottom = r.bottom / res;
        const SpriteLayout layout = LayOutSprite(r, cx, cy);
        obj.pictureYOffset = layout.pictureYOffset;
        ch.pic_yoffs = static_cast<int16_t>(obj.pictureYOffset);
        obj.spriteSlot = engine->CreateDynamicSprite(colourDepth, layout.width, layout.height);
        obj.blitOffsetX = layout.destX;
        if (obj.spriteSlot != 0) {
            if (BITMAP *sprite = engine->GetSpriteGraphic(obj.spriteSlot)) CopyToSprite(obj, r, layout, sprite);
        }
        rectfill(offscreenBitmap, r.left, r.top, r.right, r.bottom, TransparentColour());
        rectfill(zBuffer, r.left, r.top, r.right, r.bottom, 0);
    }
    PatchViewFrames(obj, ch);
    if (obj.spriteSlot != 0) engine->NotifySpriteUpdated(obj.spriteSlot);
    obj.dirty = 0;
}

void UpdateCharacter(Solidar &obj, AGSCharacter &ch) {
    if (!engine->IsGamePaused()) {
        AdvanceClock(obj, ch);
        HandleEndOfAnimation(obj, ch);
        HandleViewChange(obj, ch);
        HandleLoopChange(obj, ch);
        PoseAndPlaySounds(obj, ch);
    }
    Place(obj, ch);
    if (obj.dirty) {
        RenderCharacter(obj, ch);
    } else {
        ch.pic_yoffs = static_cast<int16_t>(obj.pictureYOffset);
    }
}

}  // namespace

void UpdateFrame() {
    // Drawing needs the targets of the first room entry; an engine that draws before
    // entering a room gets nothing rather than a crash.
    if (!offscreenBitmap || !zBuffer) return;
    // The count is asked again after every character: a script may add characters.
    for (int i = 0; i < engine->GetNumCharacters() && i < SolidarTableSize; ++i) {
        Solidar *obj = solidarTable[i].get();
        if (!obj) continue;
        AGSCharacter *ch = engine->GetCharacter(i);
        if (!ch || ch->on == 0 || ch->room != engine->GetCurrentRoom()) continue;
        UpdateCharacter(*obj, *ch);
    }
}

}  // namespace solidar
