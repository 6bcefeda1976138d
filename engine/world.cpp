// The game world: characters, views, walking, animation and idle views, rooms and frames.
#include <allegro.h>
#include <jpgalleg.h>
#include <loadpng.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pixel_format.h"
#include "stand_in_engine.h"

namespace standin {

namespace {

constexpr float Tan22_5 = 0.41421356f;  // sector edge between straight and diagonal loops

// The values are loop numbers in a view. The four diagonals must stay together after the four
// straight loops, because IsDiagonal tests a range, and LoopDown being 0 lets DiagonalLoop return
// 0 for "no diagonal".
enum DirectionLoop { LoopDown = 0, LoopLeft, LoopRight, LoopUp, LoopDownRight, LoopUpRight,
                     LoopDownLeft, LoopUpLeft };

// Screen y grows downwards, so a positive dy faces down. The vertical loop wins a tie: (5, 5)
// gives LoopDown.
int StraightLoop(float dx, float dy) {
    if (std::fabs(dx) > std::fabs(dy)) return dx > 0 ? LoopRight : LoopLeft;
    return dy > 0 ? LoopDown : LoopUp;
}

// 0 when the direction lies within 22.5 degrees of an axis, else the diagonal loop.
int DiagonalLoop(float dx, float dy) {
    float ax = std::fabs(dx), ay = std::fabs(dy);
    // For (10, 4) the limit is 10 * 0.414 = 4.14, so the direction counts as horizontal; (10, 5)
    // is past it and gives LoopDownRight. The direction (0, 0) passes both tests and would come
    // out as LoopUpLeft, so callers leave it out beforehand.
    if (ay < ax * Tan22_5 || ax < ay * Tan22_5) return 0;
    if (dx > 0) return dy > 0 ? LoopDownRight : LoopUpRight;
    return dy > 0 ? LoopDownLeft : LoopUpLeft;
}

// The eight directions clockwise round the screen, as a turning character passes them.
constexpr int TurningOrder[8] = {LoopDown, LoopDownLeft, LoopLeft, LoopUpLeft,
                                 LoopUp,   LoopUpRight,  LoopRight, LoopDownRight};

int TurningIndex(int loop) {
    for (int i = 0; i < 8; ++i) {
        if (TurningOrder[i] == loop) return i;
    }
    return -1;
}

// Clockwise (1) or the other way (7) through TurningOrder: the shorter way, clockwise on
// a tie; 0 when there is nothing to turn or either loop is not a direction.
int TurningStep(int fromLoop, int toLoop) {
    const int from = TurningIndex(fromLoop), to = TurningIndex(toLoop);
    if (from < 0 || to < 0 || from == to) return 0;
    // Adding 8 keeps the remainder from going negative. From LoopDown (index 0) to LoopRight
    // (index 6) the distance is 6, more than half the circle, so the step is 7, which modulo 8 is
    // one position back: 0, 7, 6.
    return (to - from + 8) % 8 <= 4 ? 1 : 7;
}

bool IsDiagonal(int loop) { return loop >= LoopDownRight && loop <= LoopUpLeft; }

}  // namespace

// Points to the engine constructed last; the destructor clears it only if it still points to the
// one being destroyed.
Engine *Engine::active = nullptr;

// Everything not set here is zero. A talkview or idleview of -1 means there is none: Talk then
// does nothing and UpdateIdle never starts an idle animation.
AGSCharacter DefaultCharacter() {
    AGSCharacter character = {};
    character.defview = 0;
    character.talkview = -1;
    character.view = 0;
    character.room = 1;
    character.x = 160;
    character.y = 150;
    character.idleview = -1;
    character.idletime = 20;
    character.thinkview = -1;
    character.walkspeed = 3;
    character.animspeed = 4;
    character.baseline = -1;
    character.on = 1;
    std::strcpy(character.name, "Character");
    return character;
}

// --- Life -------------------------------------------------------------------------------------

Engine::Engine(int32_t width, int32_t height, int32_t depth, int interfaceVersion)
    : screenWidth(width), screenHeight(height), screenDepth(depth) {
    version = interfaceVersion;
    active = this;
    // SYSTEM_NONE runs Allegro without a window or input, which is enough for memory bitmaps. It
    // has to come before the image loaders are registered and before any bitmap is created.
    install_allegro(SYSTEM_NONE, &errno, atexit);
    register_png_file_type();
    jpgalleg_init();
    // The plugin's Allegro is a separate instance in the engine, with Allegro's own layout
    // until the plugin sets one; the stand-in keeps its own pixels apart (pixel_format.h).
    SetAllegroDefaultLayout();
    set_color_depth(depth);
    screen = create_bitmap_ex(depth, width, height);
    // The room starts exactly one screen large, in room coordinates, which leaves the viewport no
    // room to scroll until SetRoomSize enlarges it.
    roomWidth = width / ResolutionFactor();
    roomHeight = height / ResolutionFactor();
    sprites.resize(1);
    drawOrder.reserve(MaxCharacters);
}

Engine::~Engine() {
    // The plugin is shut down first, while the sprites, background and screen it may still use
    // exist.
    if (pluginStarted && !pluginShutDown) ShutdownPlugin();
    for (Sprite &sprite : sprites) {
        if (sprite.bitmap) destroy_bitmap(sprite.bitmap);
    }
    if (background) destroy_bitmap(background);
    if (screen) destroy_bitmap(screen);
    if (active == this) active = nullptr;
}

// --- Characters and views ---------------------------------------------------------------------

int Engine::AddCharacter(const AGSCharacter &character) {
    // The characters live in a fixed array, so a full one refuses with -1.
    if (characterCount >= MaxCharacters) return -1;
    int number = characterCount++;
    characters[number] = character;
    motions[number] = Motion{};
    return number;
}

int Engine::AddView(const std::vector<std::vector<AGSViewFrame>> &loops) {
    views.push_back(View{loops});
    return static_cast<int>(views.size()) - 1;
}

int Engine::AddView(int loopCount, int framesPerLoop, int32_t pic) {
    // Each loop gets copies of this one frame. Negative counts are raised to 0 below, since as
    // size_t they would become enormous sizes.
    AGSViewFrame frame = {};
    frame.pic = pic;
    return AddView(std::vector<std::vector<AGSViewFrame>>(
        static_cast<size_t>(std::max(loopCount, 0)),
        std::vector<AGSViewFrame>(static_cast<size_t>(std::max(framesPerLoop, 0)), frame)));
}

// The pointer leads into the view's own storage, so changing the frame through it changes the
// view. Any number out of range gives nullptr.
AGSViewFrame *Engine::FindViewFrame(int32_t view, int loop, int frame) {
    if (view < 0 || view >= ViewCount()) return nullptr;
    View &record = views[static_cast<size_t>(view)];
    if (loop < 0 || loop >= static_cast<int>(record.loops.size())) return nullptr;
    std::vector<AGSViewFrame> &frames = record.loops[static_cast<size_t>(loop)];
    if (frame < 0 || frame >= static_cast<int>(frames.size())) return nullptr;
    return &frames[static_cast<size_t>(frame)];
}

// A missing view, a missing loop and an empty loop all give 0, so callers use it to ask whether a
// loop can be shown at all.
int Engine::LoopFrameCount(int32_t view, int loop) const {
    if (view < 0 || view >= static_cast<int32_t>(views.size())) return 0;
    const View &record = views[static_cast<size_t>(view)];
    if (loop < 0 || loop >= static_cast<int>(record.loops.size())) return 0;
    return static_cast<int>(record.loops[static_cast<size_t>(loop)].size());
}

int Engine::CharacterIndex(const AGSCharacter *character) const {
    if (character < characters || character >= characters + characterCount) return -1;
    return static_cast<int>(character - characters);
}

// --- Walking and animation --------------------------------------------------------------------

void Engine::Walk(int number, const std::vector<Point> &path) {
    if (number < 0 || number >= characterCount) return;
    Motion &motion = motions[number];
    motion.path = path;
    motion.next = 0;
    // The exact position is kept as floats beside the character's whole coordinates; otherwise the
    // rounding of each step would add up along the walk.
    motion.x = static_cast<float>(characters[number].x);
    motion.y = static_cast<float>(characters[number].y);
    motion.frameWait = 0;
    // A walk ends a turn on the spot; a walk without a path stands.
    AGSCharacter &character = characters[number];
    if (motion.turnTarget >= 0) character.walking = 0;
    motion.turnTarget = -1;
    motion.walkAfterTurn = false;
    if (path.empty() || (character.flags & CHF_NOTURNING)) return;
    // The subtraction is done in 64 bits because two distant int32 coordinates can differ by more
    // than an int32 holds.
    const float dx = static_cast<float>(int64_t{path[0].x} - character.x);
    const float dy = static_cast<float>(int64_t{path[0].y} - character.y);
    if (dx == 0 && dy == 0) return;
    const int target = LoopToward(number, dx, dy);
    const int16_t turning = TurningWalking(number, target);
    // 0 means the character already faces its target or its loop is not a direction; the walk then
    // starts without a turn.
    if (turning == 0) return;
    motion.turnTarget = target;
    // With a wait of 1, the next TurnCharacter call already takes the first step.
    motion.turnWait = 1;
    // Holds MoveCharacter back until TurnCharacter has reached the target loop.
    motion.walkAfterTurn = true;
    character.walking = static_cast<int16_t>(turning + WalkNumber);
}

void Engine::Animate(int number, int loop, int delay, bool repeat) {
    if (number < 0 || number >= characterCount) return;
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    character.loop = static_cast<int16_t>(loop);
    character.frame = 0;
    character.animating = 1;
    motion.animationDelay = std::max(delay, 1);
    motion.animationRepeats = repeat;
    // Frame 0 is shown for the full delay: with a delay of 4, the fourth AnimateCharacter call
    // moves on to frame 1.
    motion.frameWait = motion.animationDelay;
}

void Engine::Talk(int number, int frames) {
    if (number < 0 || number >= characterCount) return;
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    if (character.talkview < 0) return;
    // Without this, UpdateIdle would find a view other than the idle view and stop the talking
    // animation.
    motion.inIdle = false;
    motion.idleFrames = 0;
    // At least 1, since 0 in talkFrames means that the character is not talking.
    motion.talkFrames = std::max(frames, 1);
    character.view = character.talkview;
    if (LoopFrameCount(character.view, character.loop) == 0) character.loop = 0;
    Animate(number, character.loop, std::max<int16_t>(character.animspeed, 1), true);
}

void Engine::TalkCharacter(int number) {
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    // The test for 0 comes first so that a silent character's counter never goes below 0. With
    // talkFrames at 3, the third call gets past this line and restores the normal view.
    if (motion.talkFrames == 0 || --motion.talkFrames > 0) return;
    character.view = character.defview;
    character.frame = 0;
    character.animating = 0;
    if (LoopFrameCount(character.view, character.loop) == 0) character.loop = 0;
}

// Diagonal loops only when the character may use them and its view has that loop.
int Engine::LoopToward(int number, float dx, float dy) const {
    const AGSCharacter &character = characters[number];
    if (!(character.flags & CHF_NODIAGONAL)) {
        int diagonal = DiagonalLoop(dx, dy);
        if (diagonal && LoopFrameCount(character.view, diagonal) > 0) return diagonal;
    }
    return StraightLoop(dx, dy);
}

// Straight loops always count as usable, even if the view lacks them; only diagonals can be
// skipped in a turn.
bool Engine::UsableWhileTurning(int number, int loop) const {
    const AGSCharacter &character = characters[number];
    return !IsDiagonal(loop) || (!(character.flags & CHF_NODIAGONAL) && LoopFrameCount(character.view, loop) > 0);
}

// Gives the next loop to show on the way to target, passing over unusable diagonals. From LoopDown
// to LoopLeft that is LoopDownLeft if the view has it, else LoopLeft at once. The search ends
// because steps of 1 or 7 modulo 8 visit all eight positions.
int Engine::NextTurningLoop(int number, int target) const {
    const int step = TurningStep(characters[number].loop, target);
    if (step == 0) return target;
    for (int i = (TurningIndex(characters[number].loop) + step) % 8; TurningOrder[i] != target; i = (i + step) % 8) {
        if (UsableWhileTurning(number, TurningOrder[i])) return TurningOrder[i];
    }
    return target;
}

// Packs the remaining turn into one number: the loops still to show, target included, times
// AgsTurningSteps, with 10 more such units for the anticlockwise way. LoopDown to LoopRight
// through a usable LoopDownRight is 2 loops, so 12 * AgsTurningSteps. It must skip the same loops
// as NextTurningLoop, or the count would not match the steps taken.
int16_t Engine::TurningWalking(int number, int target) const {
    const int step = TurningStep(characters[number].loop, target);
    if (step == 0) return 0;
    int steps = 1;  // the target itself
    for (int i = (TurningIndex(characters[number].loop) + step) % 8; TurningOrder[i] != target; i = (i + step) % 8) {
        steps += UsableWhileTurning(number, TurningOrder[i]);
    }
    return static_cast<int16_t>(steps * AgsTurningSteps + (step == 7 ? 10 * AgsTurningSteps : 0));
}

void Engine::TurnCharacter(int number) {
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    if (motion.turnTarget < 0 || --motion.turnWait > 0) return;
    motion.turnWait = TurnStepFrames(character.animspeed);
    character.loop = static_cast<int16_t>(NextTurningLoop(number, motion.turnTarget));
    character.frame = 0;
    // Computed after the loop has changed, so it counts what is left: at the target the turning
    // part is 0 and only WalkNumber may remain. It reads walkAfterTurn, which is cleared below.
    character.walking = static_cast<int16_t>(TurningWalking(number, motion.turnTarget) +
                                             (motion.walkAfterTurn ? WalkNumber : 0));
    if (character.loop == motion.turnTarget) {
        motion.turnTarget = -1;
        motion.walkAfterTurn = false;
    }
}

// One update of every character; a pause freezes all counters too. UpdateIdle comes last so that
// it judges the state this update leaves: a walk that has just ended can already count towards
// idling.
void Engine::MoveCharacters() {
    if (gamePaused) return;
    for (int number = 0; number < characterCount; ++number) {
        MoveCharacter(number);
        TurnCharacter(number);
        AnimateCharacter(number);
        TalkCharacter(number);
        UpdateIdle(number);
    }
}

void Engine::MoveCharacter(int number) {
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    if (motion.next >= motion.path.size() || motion.walkAfterTurn) return;
    // At least 1, so that a walkspeed of 0 or less cannot leave a walk stuck.
    float speed = static_cast<float>(std::max<int16_t>(character.walkspeed, 1));
    float remaining = speed;
    // Distance left over at one point is spent on the next stretch. At speed 3 from (0, 0) along
    // (2, 0), (2, 5), the first point takes 2 and the remaining 1 leads to (2, 1). A repeated
    // point costs nothing and leaves the loop as it is.
    while (remaining > 0 && motion.next < motion.path.size()) {
        const Point &target = motion.path[motion.next];
        float dx = static_cast<float>(target.x) - motion.x;
        float dy = static_cast<float>(target.y) - motion.y;
        float distance = std::sqrt(dx * dx + dy * dy);
        if (distance > 0) character.loop = static_cast<int16_t>(LoopToward(number, dx, dy));
        if (distance <= remaining) {
            motion.x = static_cast<float>(target.x);
            motion.y = static_cast<float>(target.y);
            remaining -= distance;
            ++motion.next;
        } else {
            // The distance exceeds remaining here, which is above 0, so the division cannot be by
            // zero.
            motion.x += dx * remaining / distance;
            motion.y += dy * remaining / distance;
            remaining = 0;
        }
    }
    character.x = static_cast<int32_t>(std::lround(motion.x));
    character.y = static_cast<int32_t>(std::lround(motion.y));
    if (motion.next >= motion.path.size()) {
        motion.path.clear();
        motion.next = 0;
        character.walking = 0;
        character.frame = 0;
        return;
    }
    character.walking = WalkNumber;
    // Walking shows frames 1 and up of the loop; frame 0 is the standing frame.
    if (--motion.frameWait > 0) return;
    // AnimateCharacter counts the same frameWait but returns while walking is set, so the two do
    // not both count it down in one update.
    motion.frameWait = std::max<int16_t>(character.animspeed, 1);
    int frames = LoopFrameCount(character.view, character.loop);
    if (frames <= 1) {
        character.frame = 0;
    } else {
        character.frame = static_cast<int16_t>(character.frame + 1);
        // A loop of 4 frames runs 0, 1, 2, 3, 1, 2, 3.
        if (character.frame >= frames) character.frame = 1;
    }
}

void Engine::AnimateCharacter(int number) {
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    // Walking and turning both set walking, so an animation pauses during either and goes on
    // afterwards.
    if (!character.animating || character.walking) return;
    if (--motion.frameWait > 0) return;
    motion.frameWait = motion.animationDelay;
    int frames = LoopFrameCount(character.view, character.loop);
    if (character.frame + 1 < frames) {
        character.frame = static_cast<int16_t>(character.frame + 1);
    } else if (motion.animationRepeats) {
        character.frame = 0;
    } else {
        // A single run stops on its last frame, which stays visible.
        character.animating = 0;
    }
}

// A character standing in its normal view for idletime seconds plays its idle view;
// with idletime 0 the idle view repeats, otherwise it plays once.
void Engine::UpdateIdle(int number) {
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    if (motion.inIdle) {
        if (character.view != character.idleview) {
            // The view is left alone here, since it now belongs to whoever changed it; the walking
            // case below has to restore the normal view itself.
            motion.inIdle = false;  // someone else changed the view: the idle animation ends
            motion.idleFrames = 0;
            character.animating = 0;
        } else if (character.walking) {
            motion.inIdle = false;
            motion.idleFrames = 0;
            character.view = character.defview;
            character.animating = 0;
        } else if (!character.animating) {
            // The idle animation has run through once, as animating has gone back to 0.
            if (character.idletime == 0) {
                Animate(number, character.loop, std::max<int16_t>(character.animspeed, 1), false);
            } else {
                motion.inIdle = false;
                motion.idleFrames = 0;
                character.view = character.defview;
                character.frame = 0;
            }
        }
        return;
    }
    if (character.idleview < 0 || motion.viewLocked || character.view != character.defview ||
        character.walking || character.animating) {
        // Any interruption starts the waiting time again from zero.
        motion.idleFrames = 0;
        return;
    }
    // An idletime of 20 waits 20 * FramesPerSecond updates; with 0 the first undisturbed update
    // already starts the idle view.
    if (++motion.idleFrames < character.idletime * FramesPerSecond) return;
    motion.idleFrames = 0;
    motion.inIdle = true;
    character.view = character.idleview;
    if (LoopFrameCount(character.view, character.loop) == 0) character.loop = 0;
    Animate(number, character.loop, std::max<int16_t>(character.animspeed, 1), false);
}

// --- The room ---------------------------------------------------------------------------------

void Engine::SetLowResolutionCoordinates(bool on) {
    lowResolutionCoordinates = on;
    // The room goes back to one screen in size, so a size given to SetRoomSize before has to be
    // set again afterwards.
    roomWidth = screenWidth / ResolutionFactor();
    roomHeight = screenHeight / ResolutionFactor();
    SetViewport(viewportX, viewportY);
}

void Engine::SetRoomSize(int width, int height) {
    // A room is never smaller than the screen, which keeps the upper limits in SetViewport at 0 or
    // more, as std::clamp needs.
    roomWidth = std::max(width, screenWidth / ResolutionFactor());
    roomHeight = std::max(height, screenHeight / ResolutionFactor());
    SetViewport(viewportX, viewportY);
}

void Engine::SetViewport(int x, int y) {
    // The visible part stays inside the room: with a room 640 wide and 320 visible, an x of 400
    // becomes 320.
    viewportX = std::clamp(x, 0, roomWidth - screenWidth / ResolutionFactor());
    viewportY = std::clamp(y, 0, roomHeight - screenHeight / ResolutionFactor());
}

Point Engine::RoomToScreen(int64_t x, int64_t y) const {
    // The arithmetic is in 64 bits and the result is cut to the int32 range instead of wrapping.
    // With the viewport at 100 and a factor of 2, x = 150 lands at 100.
    const int64_t factor = ResolutionFactor();
    auto clamped = [](int64_t value) {
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    return Point{clamped((x - viewportX) * factor), clamped((y - viewportY) * factor)};
}

// --- Running ----------------------------------------------------------------------------------

intptr_t Engine::EnterRoom(int room) {
    // A negative currentRoom means no room has been entered, so the first call raises no leave
    // event. The event goes out before currentRoom changes, so its handlers still find the old
    // room.
    if (currentRoom >= 0) RaiseEvent(AGSE_LEAVEROOM, currentRoom);
    currentRoom = room;
    return RaiseEvent(AGSE_ENTERROOM, room);
}

void Engine::RunFrame() {
    // Characters move before the first event, so its handlers see the positions this frame will
    // show, and the second event comes once the picture is composed. frameCount rises last, so
    // both events see the same count.
    MoveCharacters();
    RaiseEvent(AGSE_PRESCREENDRAW, 0);
    Composite();
    RaiseEvent(AGSE_POSTSCREENDRAW, 0);
    ++frameCount;
}

}  // namespace standin
