#include "host/frame_update.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "camera/camera.h"
#include "host/motion.h"
#include "host/prop_placement.h"
#include "host/sprite_layout.h"
#include "math/angles.h"
#include "model/simplified_mesh.h"
#include "render/floor_shadow.h"
#include "render/outline.h"
#include "render/picture_move.h"
#include "render/render_pipeline.h"
#include "state/abort_game.h"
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

enum AnimationSlotOfView { NormalSlot = 0, TalkSlot = 1, IdleSlot = 2, ThinkSlot = 3 };

// The slot of the character's view when it is one of its four, else -1.
int SlotOfView(const AGSCharacter &ch) {
    if (ch.view == ch.defview) return NormalSlot;
    if (ch.view == ch.talkview) return TalkSlot;
    if (ch.view == ch.idleview) return IdleSlot;
    if (ch.view == ch.thinkview) return ThinkSlot;
    return -1;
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
    } else if (interpolate) {
        // The last keyframe equals the first, so the cycle is length - 1 frames long.
        obj.framePosition = obj.framePosition - length + 1;
    } else {
        obj.framePosition = 0;
    }
}

// The character shows a new view: the slot restarts at frame 0, chosen by the view unless
// an extra animation keeps its own.
void EnterView(Solidar &obj, AGSCharacter &ch, bool keepSlot) {
    obj.framePosition = 0;
    obj.lastFramePosition = -1.0f;
    const int slot = keepSlot ? -1 : SlotOfView(ch);
    if (slot >= 0) obj.currentSlot = slot;
    if (slot == IdleSlot) {
        obj.savedIdleTime = ch.idletime;
        ch.idletime = 0;
    }
    if (obj.lastView == ch.idleview) ch.idletime = static_cast<int16_t>(obj.savedIdleTime);
    obj.lastView = ch.view;
    obj.dirty = 1;
}

void HandleViewChange(Solidar &obj, AGSCharacter &ch) {
    if (obj.lastView != ch.view) EnterView(obj, ch, false);
}

// Every frame of the extra animation shown once: with interpolation the last keyframe is
// its end point, shown exactly.
bool ExtraAnimationDone(Solidar &obj) {
    const int32_t length = AnimationLength(obj);
    if (!(obj.flags & InterpolationFlag)) return obj.framePosition >= length;
    const float last = static_cast<float>(length - 1);
    if (obj.framePosition <= last) return false;
    if (obj.lastFramePosition < last) {
        obj.framePosition = last;
        return false;
    }
    return true;
}

// An extra animation started by Animate takes the place of the end and view steps: it
// starts at frame 0 in the view Animate locked, whatever that view's number, plays once,
// unlocks the view and gives the slot back to the view the character then shows. A view
// change by anyone else cuts it short. False when no extra animation plays.
bool PlayExtraAnimation(Solidar &obj, AGSCharacter &ch) {
    if (obj.extraAnimation == NoExtraAnimation) return false;
    if (obj.extraAnimation == ExtraStarting) {
        obj.extraAnimation = ExtraPlaying;
        EnterView(obj, ch, true);
        return true;
    }
    const bool cutShort = ch.view != obj.lastView;
    if (!cutShort && !ExtraAnimationDone(obj)) return true;
    obj.extraAnimation = NoExtraAnimation;
    if (!cutShort && unlockViewFunction) unlockViewFunction(&ch);
    obj.currentSlot = NormalSlot;  // for a view that is none of the four
    EnterView(obj, ch, false);
    return true;
}

bool HasHeading(int32_t loop) { return loop >= 0 && loop < 8; }

// The engine's own turn toward a faced point only ever brings the loop nearer to the
// point's direction on the screen (the engine picks the loop from it); it may land a little
// past the nearest loop by its own rounding. Any other loop change is the game's.
constexpr double FaceStepAllowance = 10 * DegreesToRadians;

bool StepOfFaceTurn(const Solidar &obj, const AGSCharacter &ch) {
    const Motion &m = obj.motion;
    if (!m.facing || !GlobalSettings.cameraMode) return false;
    const double dx = double(obj.faceTargetX) - m.faceFromX, dy = double(obj.faceTargetY) - m.faceFromY;
    if (dx == 0 && dy == 0) return false;  // a point the character stands on: nothing to face
    const double direction = std::atan2(dx, dy);  // as the loop headings: 0 down, pi/2 right
    auto away = [direction](int32_t loop) {
        return HasHeading(loop) ? std::fabs(std::remainder(LoopHeadings[loop] - direction, 2 * Pi)) : Pi;
    };
    return away(ch.loop) < away(obj.lastLoop) + FaceStepAllowance;
}

// A walk (or a script moving the character) ends a face: the model turns to the loop the
// character then shows, even when the walk kept the loop the turn left.
void EndFaceWhenMoved(Solidar &obj, const AGSCharacter &ch) {
    Motion &m = obj.motion;
    if (!m.facing || (ch.x == m.faceFromX && ch.y == m.faceFromY)) return;
    m.facing = 0;
    if (obj.lastLoop == ch.loop && HasHeading(ch.loop)) {
        TurnToHeading(obj, LoopHeadings[ch.loop], true);
        obj.dirty = 1;
    }
}

void HandleLoopChange(Solidar &obj, const AGSCharacter &ch) {
    EndFaceWhenMoved(obj, ch);
    if (obj.lastLoop == ch.loop) return;
    if (StepOfFaceTurn(obj, ch)) {
        obj.lastLoop = ch.loop;  // the model goes on facing the point
        return;
    }
    obj.motion.facing = 0;
    // Loops past the eight directions have no heading: the model keeps its own. The first
    // loop seen is taken at once.
    if (HasHeading(ch.loop)) TurnToHeading(obj, LoopHeadings[ch.loop], obj.lastLoop != -1);
    obj.lastLoop = ch.loop;
    obj.dirty = 1;
}

// A character turning on the spot shows its standing frame: only a walk under way counts.
bool Walks(const AGSCharacter &ch) { return ch.walking > 0 && ch.walking < AgsTurningSteps; }

void PoseAndPlaySounds(Solidar &obj, const AGSCharacter &ch) {
    const bool standing = ch.view == ch.defview && !Walks(ch) && ch.animating == 0;
    // A view entered restarts its animation from the start: a new animation, as a new
    // slot or starting and stopping to stand are.
    const bool switched = obj.lastFramePosition == -1.0f || standing != obj.motion.wasStanding ||
                          obj.currentSlot != obj.motion.posedSlot;
    obj.motion.wasStanding = standing;
    if (standing && obj.extraAnimation == NoExtraAnimation) obj.framePosition = 0;
    const bool interpolate = obj.flags & InterpolationFlag;
    const int frame = static_cast<int>(obj.framePosition);
    const int lastFrame = static_cast<int>(obj.lastFramePosition);
    const float poseFrame = interpolate ? obj.framePosition : static_cast<float>(frame);
    const bool fading = CrossFade(obj, switched, poseFrame);
    if (fading) obj.dirty = 1;
    if (interpolate ? obj.framePosition == obj.lastFramePosition : lastFrame == frame) return;
    if (!fading) PoseAt(obj, poseFrame);
    if (!interpolate || lastFrame != frame) PlayFrameSound(obj, frame);
    obj.lastFramePosition = obj.framePosition;
    obj.dirty = 1;
}

void Place(Solidar &obj, const AGSCharacter &ch) {
    if (!GlobalSettings.cameraMode) {
        // The fixed view draws every model at the origin wherever the character stands: its
        // position changes nothing in the picture.
        obj.model.position = Vector3{0, 0, 0};
        return;
    }
    // The floor is seen in screen space: a scrolled room moves the character over it too.
    int32_t x = ch.x, y = ch.y;
    engine->RoomToViewport(&x, &y);
    // Whatever marked the character dirty (a camera change, a room entry) may have moved
    // the floor under it.
    if (!obj.dirty && obj.lastX == x && obj.lastY == y) return;
    obj.lastX = x;
    obj.lastY = y;
    obj.model.position = MapScreenToFloor(GlobalSettings.floorMatrix, x, y);
    obj.dirty = 1;
}

void FaceTarget(Solidar &obj) {
    int32_t x = obj.faceTargetX, y = obj.faceTargetY;
    engine->RoomToViewport(&x, &y);
    const double heading = FloorHeading(GlobalSettings.floorMatrix, obj.model.position, x, y);
    TurnToHeading(obj, static_cast<float>(heading), true);
    obj.facePending = 0;
}

// The floor shadow comes first, so that the model covers it; only the camera has a floor.
PixelRect DrawShadow(Solidar &obj, const RenderTarget &target) {
    obj.shadowShown = 0;
    const bool wanted = GlobalSettings.cameraMode && GlobalSettings.shadowMode == eShadowProjected &&
                        GlobalSettings.shadowStrength > 0;
    if (!wanted) return PixelRect{target.width, -1, target.height, -1};
    ShadowScratch &scratch = obj.model.simplifiedShown ? obj.scratch.simplifiedShadow : obj.scratch.shadow;
    PixelRect shadow = DrawFloorShadow(obj.model, GlobalSettings, target, scratch);
    for (HeldProp &held : obj.props)
        if (PropShown(held))
            shadow = RectUnion(shadow, DrawFloorShadow(held.prop->model, GlobalSettings, target, held.prop->shadow));
    obj.shadowShown = !shadow.Empty();
    obj.shadowPixel = ShadowPixel(colourDepth, GlobalSettings.shadowStrength);
    return shadow;
}

// Renders a model (and its outline) and returns the rectangle the picture covers.
PixelRect RenderModelAndOutline(G3DObject &model, const RenderTarget &target) {
    PixelRect drawn = Render(model, GlobalSettings, target);
    // An outline as wide as the screen already covers it: a wider one draws nothing more,
    // and would only cost lines and overflow the rectangle's arithmetic.
    const int32_t width = std::min(GlobalSettings.outlineWidth, screenWidth);
    if (width == 0) return drawn;
    const PixelRect outline = DrawOutline(model, target, width);
    if (!drawn.Empty()) {
        drawn = PixelRect{drawn.left - width, drawn.right + width, drawn.top - width,
                          drawn.bottom + width};
    }
    // Edges without a neighbour may be drawn outside the widened rectangle.
    return RectUnion(drawn, outline);
}

// The level of the model's mesh that the height of its last picture asks for: of the model
// alone, so that a long shadow or a raised sword does not keep a small character detailed.
bool SimplifiedWanted(const Solidar &obj) {
    return GlobalSettings.levelOfDetail && WantsSimplifiedMesh(obj.model.simplifiedShown != 0, obj.modelHeight);
}

// The rectangle of everything drawn: shadow, model, props and outlines, the props in the
// model's z-buffer.
PixelRect RenderModel(Solidar &obj) {
    const RenderTarget target = OffscreenTarget();
    // By the last picture: the picture of this render is not known yet.
    ShowSimplifiedMesh(obj.model, SimplifiedWanted(obj));
    PlaceProps(obj, GlobalSettings.viewMatrix);
    const PixelRect shadow = DrawShadow(obj, target);
    const PixelRect model = RenderModelAndOutline(obj.model, target);
    obj.modelHeight = model.Empty() ? 0 : model.bottom - model.top + 1;
    PixelRect drawn = RectUnion(shadow, model);
    for (HeldProp &held : obj.props)
        if (PropShown(held)) drawn = RectUnion(drawn, RenderModelAndOutline(held.prop->model, target));
    return drawn;
}

// Into a sprite of the layout's size or larger, the picture at the top and centred on its
// anchor column, the rest transparent; the targets are left clear.
void MoveToSprite(const Solidar &obj, const PixelRect &r, int destX, BITMAP *sprite) {
    if (!obj.shadowShown) {
        MovePicture(OffscreenTarget(), r, sprite, destX);
        return;
    }
    MoveWithShadow(OffscreenTarget(), r, sprite, destX, GlobalSettings.shadowStrength);
}

// A sprite larger than its picture by more than this, either way, is made anew: the engine
// sizes a character by its sprite (its box for clicks, where its speech goes).
constexpr int SpriteSlack = 8;

// The character's sprite again when it was made for this room (with no restore
// since its entry) and holds the layout without much room to spare; else a new one of the
// layout's size (0 when the engine could make none). The old one goes once the picture is
// in the new one.
BITMAP *SpriteFor(Solidar &obj, const SpriteLayout &layout) {
    if (obj.spriteReusable && !restoredInThisRoom && obj.spriteSlot != 0) {
        BITMAP *sprite = engine->GetSpriteGraphic(obj.spriteSlot);
        if (sprite && sprite->w >= layout.width && sprite->h >= layout.height &&
            sprite->w - layout.width <= SpriteSlack && sprite->h - layout.height <= SpriteSlack &&
            bitmap_color_depth(sprite) == colourDepth)
            return sprite;
    }
    obj.spriteSlot = engine->CreateDynamicSprite(colourDepth, layout.width, layout.height);
    return obj.spriteSlot != 0 ? engine->GetSpriteGraphic(obj.spriteSlot) : nullptr;
}

// Asks the engine once for the loops of view and the frames of each. The engine ends the
// game when asked about a loop a view lacks, so only what it counted is ever asked for;
// without its counting functions nothing is.
void FetchViewShape(ViewShape &shape, int32_t view) {
    if (shape.view == view) return;
    shape.view = view;
    shape.loopCount = 0;
    shape.frameCounts.reset();
    if (!loopCountFunction || !frameCountFunction) return;
    const int32_t loops = loopCountFunction(view + 1);
    if (loops <= 0) return;
    shape.frameCounts.reset(new (std::nothrow) int32_t[loops]);
    if (!shape.frameCounts) {
        AbortGame("Solidar - Not enough memory for the view frames.");
    }
    for (int32_t loop = 0; loop < loops; ++loop) shape.frameCounts[loop] = frameCountFunction(view + 1, loop);
    shape.loopCount = loops;
}

void PatchView(ViewShape &shape, int32_t view, int32_t sprite) {
    FetchViewShape(shape, view);
    for (int32_t loop = 0; loop < shape.loopCount; ++loop) {
        for (int32_t frame = 0; frame < shape.frameCounts[loop]; ++frame) {
            AGSViewFrame *record = engine->GetViewFrame(view + 1, loop, frame);
            if (!record) break;  // fewer frames than counted
            record->pic = sprite;
            // The model already faces the loop's way: a mirrored frame would turn it back.
            record->flags &= ~AGSVF_MIRRORED;
        }
    }
}

// Every frame of every loop of the character's views shows the sprite.
void PatchViewFrames(Solidar &obj, const AGSCharacter &ch) {
    // The game's first view is never patched as an idle view.
    const int32_t views[PatchedViewCount] = {ch.defview, ch.talkview, ch.idleview > 0 ? ch.idleview : -1,
                                             ch.thinkview, obj.extraView};
    for (int role = 0; role < PatchedViewCount; ++role) {
        const int32_t view = views[role];
        // The largest int has no 1-based number; an extra view may name one the game lacks.
        if (!GameHasView(view) || view == INT32_MAX || std::find(views, views + role, view) != views + role) continue;
        PatchView(obj.viewShapes[role], view, obj.spriteSlot);
    }
}

// The sprite is centred on the anchor column and reaches down to the row above it: an
// anchor more than a bitmap's size away from the bitmap would ask for a sprite several
// screens large (or sizes past an int). Only absurd positions get there; they show nothing.
bool AnchorNearBitmap(int64_t cx, int64_t cy) {
    const int64_t w = offscreenBitmap->w, h = offscreenBitmap->h;
    return cx >= -w && cx <= 2 * w && cy >= -h && cy <= 2 * h;
}

// A picture with nothing in it: one transparent pixel that picking never reaches.
void ShowNothing(Solidar &obj, AGSCharacter &ch) {
    obj.spriteSlot = engine->CreateDynamicSprite(colourDepth, 1, 1);
    if (obj.spriteSlot != 0) {
        if (BITMAP *sprite = engine->GetSpriteGraphic(obj.spriteSlot)) ClearToTransparent(sprite);
    }
    obj.pictureLeft = 0;
    obj.pictureTop = 0;
    obj.pictureRight = -1;
    obj.pictureBottom = -1;
    obj.blitOffsetX = 0;
    obj.pictureYOffset = 0;
    ch.pic_yoffs = 0;
}

void RenderCharacter(Solidar &obj, AGSCharacter &ch) {
    // A sprite that is not reused goes only once the new one has its number, so that the
    // number changes with it: after a room change the engine went on showing its old
    // picture of a number handed out again, told of the change or not.
    const int32_t previousSprite = obj.spriteSlot;
    // Only 32-bit sprites carry alpha; the others show the shadow dithered.
    const bool wasBlended = obj.spriteReusable && obj.shadowShown && colourDepth == 32;
    // The anchor: the bitmap pixel the engine puts on the character's position.
    int cx, cy;
    if (GlobalSettings.cameraMode) {
        cx = obj.lastX;  // the character's screen pixel, as Place found it in this update
        cy = obj.lastY;
    } else {
        cx = offscreenBitmap->w / 2;
        cy = offscreenBitmap->h / 2;
    }
    if (GlobalSettings.cameraMode && obj.facePending) FaceTarget(obj);

    const PixelRect r = RenderModel(obj);
    bool moved = false;
    if (r.Empty() || !AnchorNearBitmap(cx, cy)) {
        ShowNothing(obj, ch);
    } else {
        obj.pictureLeft = r.left - cx;
        obj.pictureTop = r.top - cy;
        obj.pictureRight = r.right - cx;
        obj.pictureBottom = r.bottom - cy;
        const SpriteLayout layout = LayOutSprite(r, cx, cy);
        BITMAP *sprite = SpriteFor(obj, layout);
        // A larger sprite keeps the anchor on its middle column, and on its bottom row moved
        // up by what it has to spare below the picture.
        const int width = sprite ? sprite->w : layout.width, height = sprite ? sprite->h : layout.height;
        obj.blitOffsetX = layout.destX + width / 2 - layout.width / 2;
        obj.pictureYOffset = layout.pictureYOffset + height - layout.height;
        ch.pic_yoffs = static_cast<int16_t>(obj.pictureYOffset);
        if (sprite) {
            MoveToSprite(obj, r, obj.blitOffsetX, sprite);
            moved = true;
            const bool blended = obj.shadowShown && colourDepth == 32;
            if (blended || (wasBlended && obj.spriteSlot == previousSprite))
                engine->SetSpriteAlphaBlended(obj.spriteSlot, blended);
        }
    }
    // Whatever was drawn goes, shown or not.
    if (!moved) ClearDrawn(OffscreenTarget(), r);
    PatchViewFrames(obj, ch);
    if (obj.spriteSlot != 0) engine->NotifySpriteUpdated(obj.spriteSlot);
    if (previousSprite != 0 && previousSprite != obj.spriteSlot) engine->DeleteDynamicSprite(previousSprite);
    obj.spriteReusable = obj.spriteSlot != 0 && obj.pictureRight >= obj.pictureLeft;
    // A picture that asks for the other level is drawn again at it, standing still or not.
    obj.dirty = SimplifiedWanted(obj) != (obj.model.simplifiedShown != 0) && obj.model.otherLevel.triangleCount > 0;
}

void UpdateCharacter(Solidar &obj, AGSCharacter &ch) {
    if (!engine->IsGamePaused()) {
        AdvanceClock(obj, ch);
        if (!PlayExtraAnimation(obj, ch)) {
            HandleEndOfAnimation(obj, ch);
            HandleViewChange(obj, ch);
        }
        HandleLoopChange(obj, ch);
        ContinueTurn(obj);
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
