/*
 * Simulates the game engine a plugin talks to: it loads the plugin library, holds characters,
 * views, sprites and managed objects, and runs the game frame by frame. StartPlugin passes the
 * engine to the plugin, which calls back to register functions and request events. RunFrame then
 * moves the characters, raises an event, draws the screen and raises another. The static script
 * functions reach the engine through activeEngine, so they act on the engine constructed last. A
 * plugin must be loaded before it is started, and it is shut down at most once.
 */
#include "stand_in_engine.h"

#include <allegro.h>
#include <dlfcn.h>
#include <jpgalleg.h>
#include <loadpng.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ags/script_abi.h"

namespace standin {

namespace {

// Set by the constructor and cleared by the destructor if it still points to that engine. The
// static script functions have no other way to find their object.
Engine *activeEngine = nullptr;

constexpr int ViewFrameFlipped = 1;
constexpr float Tan22_5 = 0.41421356f;  // sector edge between straight and diagonal loops

// The values are loop numbers in a view, so their order matters. LoopDown is 0, which lets
// DiagonalLoop use 0 for "no diagonal" without hiding one of its own results.
enum DirectionLoop { LoopDown = 0, LoopLeft, LoopRight, LoopUp, LoopDownRight, LoopUpRight,
                     LoopDownLeft, LoopUpLeft };

// Screen y grows downward, so positive dy means down. On a tie the vertical loop wins: (5, 5)
// gives LoopDown.
int StraightLoop(float dx, float dy) {
    if (std::fabs(dx) > std::fabs(dy)) return dx > 0 ? LoopRight : LoopLeft;
    return dy > 0 ? LoopDown : LoopUp;
}

// 0 when the direction lies within 22.5 degrees of an axis, else the diagonal loop.
int DiagonalLoop(float dx, float dy) {
    float ax = std::fabs(dx), ay = std::fabs(dy);
    // With dx 10 the limit is about 4.14: dy 4 counts as straight, dy 5 as diagonal.
    if (ay < ax * Tan22_5 || ax < ay * Tan22_5) return 0;
    if (dx > 0) return dy > 0 ? LoopDownRight : LoopUpRight;
    return dy > 0 ? LoopDownLeft : LoopUpLeft;
}

// Arguments a registered name allows: "^N" N or N + 1 (with the instance), get_ 0 or 1,
// set_ 1 or 2; a plain global name anything up to the maximum.
void AllowedArgumentCounts(const char *name, int *least, int *most) {
    const char *member = std::strstr(name, "::");
    const char *caret = std::strrchr(name, '^');
    // A count after the caret decides before any prefix does: "Character::FaceLocation^3" allows 3
    // or 4 arguments, the fourth being room for the instance.
    if (caret) {
        *least = std::atoi(caret + 1);
        *most = member ? *least + 1 : *least;
    } else if (member && std::strncmp(member + 2, "get_", 4) == 0) {
        *least = 0;
        *most = 1;
    } else if (member && std::strncmp(member + 2, "set_", 4) == 0) {
        *least = 1;
        *most = 2;
    } else {
        *least = 0;
        *most = MaxScriptArguments;
    }
}

// _Exit runs no destructors or atexit handlers and need not flush streams, so the message is
// flushed by hand first. The unused second parameter gives the function the shape of an abort
// handler.
void PrintAndExit(const char *message, void *) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::_Exit(GameEndedExitCode);
}

}  // namespace

// --- Plugin ---------------------------------------------------------------------------------

Plugin::~Plugin() {
    if (handle) dlclose(handle);
}

// Loads all entry points or none: on failure the slots are null, the library is closed and *error
// holds the reason. A second load is refused while one library is held.
int Plugin::Load(const char *path, std::string *error) {
    if (handle) {
        *error = "a plugin is already loaded";
        return 0;
    }
    // RTLD_NOW makes unresolved functions fail here instead of at their first call, and RTLD_LOCAL
    // keeps the plugin's symbols from being used by libraries loaded later.
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may return null, and assigning null to a string is not allowed, hence the
        // fallback text.
        const char *reason = dlerror();
        *error = reason ? reason : "dlopen failed";
        return 0;
    }
    struct Entry {
        const char *name;
        void **slot;
    };
    // Pairs each exported name with the member that receives its address, so the lookup and the
    // clearing after a failure run over the same list.
    const Entry entries[] = {
        {"AGS_PluginV2", reinterpret_cast<void **>(&pluginV2)},
        {"AGS_GetPluginName", reinterpret_cast<void **>(&getPluginName)},
        {"AGS_EditorStartup", reinterpret_cast<void **>(&editorStartup)},
        {"AGS_EditorShutdown", reinterpret_cast<void **>(&editorShutdown)},
        {"AGS_EditorProperties", reinterpret_cast<void **>(&editorProperties)},
        {"AGS_EditorSaveGame", reinterpret_cast<void **>(&editorSaveGame)},
        {"AGS_EditorLoadGame", reinterpret_cast<void **>(&editorLoadGame)},
        {"AGS_EngineStartup", reinterpret_cast<void **>(&engineStartup)},
        {"AGS_EngineOnEvent", reinterpret_cast<void **>(&engineOnEvent)},
        {"AGS_EngineShutdown", reinterpret_cast<void **>(&engineShutdown)},
    };
    for (const Entry &entry : entries) {
        *entry.slot = dlsym(library, entry.name);
        if (!*entry.slot) {
            *error = std::string(path) + ": no entry point " + entry.name;
            // Entries found before the missing one already point into the library, so all are
            // cleared before it is unloaded.
            for (const Entry &clear : entries) *clear.slot = nullptr;
            dlclose(library);
            return 0;
        }
    }
    // Stored only after every lookup succeeded, so a failed load leaves the handle null and
    // another attempt is possible.
    handle = library;
    return 1;
}

// --- Editor ---------------------------------------------------------------------------------

void Editor::RegisterScriptHeader(const char *header) { registered.push_back({header, header}); }

// Every request is recorded, even one that matches nothing.
void Editor::UnregisterScriptHeader(const char *header) {
    unregistered.push_back(header);
    for (size_t i = 0; i < registered.size(); ++i) {
        // Compares addresses, not text: the plugin has to pass the same pointer it registered.
        // Only the first match is removed, so a header registered twice needs two calls.
        if (registered[i].pointer == header) {
            registered.erase(registered.begin() + static_cast<long>(i));
            return;
        }
    }
}

// --- Characters -----------------------------------------------------------------------------

AGSCharacter DefaultCharacter() {
    // The braces zero the whole record, so fields not set below start at 0, among them flags, loop
    // and frame.
    AGSCharacter character = {};
    character.defview = 0;
    character.talkview = -1;
    character.view = 0;
    character.room = 1;
    character.x = 160;
    character.y = 150;
    // A negative idle view keeps UpdateIdle from ever starting the idle animation; a caller has to
    // set a view for idletime to matter.
    character.idleview = -1;
    character.idletime = 20;
    character.thinkview = -1;
    character.walkspeed = 3;
    character.animspeed = 4;
    // Below 1, so Composite sorts the character by its y position.
    character.baseline = -1;
    character.on = 1;
    std::strcpy(character.name, "Character");
    return character;
}

// --- Engine: life -----------------------------------------------------------------------------

Engine::Engine(int32_t width, int32_t height, int32_t depth, int interfaceVersion)
    : screenWidth(width), screenHeight(height), screenDepth(depth) {
    version = interfaceVersion;
    // A second engine takes over the script functions from the first.
    activeEngine = this;
    // SYSTEM_NONE starts Allegro without a display driver, so no window is opened and drawing goes
    // to memory bitmaps.
    install_allegro(SYSTEM_NONE, &errno, atexit);
    register_png_file_type();
    jpgalleg_init();
    set_color_depth(depth);
    screen = create_bitmap_ex(depth, width, height);
    // Slot 0 is filled with an empty sprite, so the first real one gets slot 1 and 0 is free to
    // mean failure in CreateDynamicSprite.
    sprites.resize(1);
    // This size is also the most that SaveGame can keep of one object: 4096 bytes.
    serializeBuffer.resize(4096);
    // Room for every possible character up front, so Composite does not allocate while it fills
    // the list.
    drawOrder.reserve(MaxCharacters);
}

Engine::~Engine() {
    // The plugin is shut down before the bitmaps are destroyed, because it may still call the
    // engine from its shutdown function.
    if (pluginStarted && !pluginShutDown) ShutdownPlugin();
    for (Sprite &sprite : sprites) {
        if (sprite.bitmap) destroy_bitmap(sprite.bitmap);
    }
    if (background) destroy_bitmap(background);
    if (screen) destroy_bitmap(screen);
    // A newer engine may have taken the pointer over, and then it must stay.
    if (activeEngine == this) activeEngine = nullptr;
}

int Engine::LoadPlugin(const char *path) { return plugin.Load(path, &lastError); }

void Engine::StartPlugin() {
    if (!plugin.IsLoaded() || pluginStarted) return;
    // Set before the call, so that a nested StartPlugin during startup returns at once.
    pluginStarted = true;
    plugin.engineStartup(this);
}

void Engine::ShutdownPlugin() {
    if (!pluginStarted || pluginShutDown) return;
    // Set before the call for the same reason: neither a nested call nor the destructor shuts the
    // plugin down twice.
    pluginShutDown = true;
    plugin.engineShutdown();
}

void Engine::SetAbortHandler(AbortHandler handler, void *context) {
    abortHandler = handler;
    abortContext = context;
}

// Never returns to its caller. A handler may leave by another way, such as an exception; if it
// simply returns, the process exits with GameEndedExitCode. Callers depend on this and do no
// cleanup after the call.
void Engine::AbortGame(const char *reason) {
    ++abortCount;
    const char *message = reason ? reason : "";
    if (abortHandler) abortHandler(message, abortContext);
    PrintAndExit(message, nullptr);
}

// --- Engine: world --------------------------------------------------------------------------

int Engine::AddCharacter(const AGSCharacter &character) {
    // A full table gives -1. Otherwise the character is copied in and its number is its index,
    // with a fresh Motion beside it under the same number.
    if (characterCount >= MaxCharacters) return -1;
    int number = characterCount++;
    characters[number] = character;
    motions[number] = Motion{};
    return number;
}

int Engine::AddView(const std::vector<std::vector<AGSViewFrame>> &loops) {
    // The result counts from 0, as character.view does. Script functions and GetViewFrame count
    // from 1, so the view returned as 0 is their view 1.
    views.push_back(View{loops});
    return static_cast<int>(views.size()) - 1;
}

// Builds a view whose frames all show the same picture. Negative counts become 0 instead of
// turning into huge sizes in the cast.
int Engine::AddView(int loopCount, int frameCount, int32_t pic) {
    AGSViewFrame frame = {};
    frame.pic = pic;
    return AddView(std::vector<std::vector<AGSViewFrame>>(
        static_cast<size_t>(std::max(loopCount, 0)),
        std::vector<AGSViewFrame>(static_cast<size_t>(std::max(frameCount, 0)), frame)));
}

// The caller gives up the bitmap and must go on with the returned one, since a conversion destroys
// the original.
BITMAP *Engine::ToGameDepth(BITMAP *bitmap) {
    if (!bitmap || bitmap_color_depth(bitmap) == screenDepth) return bitmap;
    BITMAP *converted = create_bitmap_ex(screenDepth, bitmap->w, bitmap->h);
    if (converted) blit(bitmap, converted, 0, 0, 0, 0, bitmap->w, bitmap->h);
    destroy_bitmap(bitmap);
    return converted;
}

int Engine::AddSprite(BITMAP *bitmap) {
    // Marked as not dynamic, so DeleteDynamicSprite leaves it alone; the destructor frees it.
    sprites.push_back(Sprite{ToGameDepth(bitmap), false});
    return static_cast<int>(sprites.size()) - 1;
}

// Drops any background image, because Composite prefers an image over the colour.
void Engine::SetBackgroundColour(int r, int g, int b) {
    if (background) destroy_bitmap(background);
    background = nullptr;
    backgroundColour = makecol_depth(screenDepth, r, g, b);
}

void Engine::SetBackgroundImage(BITMAP *bitmap) {
    if (background) destroy_bitmap(background);
    // The engine owns the image from here on. Passing null removes the image and brings the plain
    // colour back.
    background = ToGameDepth(bitmap);
}

// Only stores the route; the movement happens in later frames. The position is copied to floats so
// that fractions of a pixel survive between frames. An unknown number is ignored.
void Engine::Walk(int number, const std::vector<Point> &path) {
    if (number < 0 || number >= characterCount) return;
    Motion &motion = motions[number];
    motion.path = path;
    motion.next = 0;
    motion.x = static_cast<float>(characters[number].x);
    motion.y = static_cast<float>(characters[number].y);
    // With 0 the first walking frame appears in the first step, without waiting for animspeed.
    motion.frameWait = 0;
}

void Engine::Animate(int number, int loop, int delay, bool repeat) {
    if (number < 0 || number >= characterCount) return;
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    character.loop = static_cast<int16_t>(loop);
    character.frame = 0;
    character.animating = 1;
    // At least 1. With delay 3 the counter goes 3, 2, 1, 0, so each picture stays for three
    // frames.
    motion.animationDelay = std::max(delay, 1);
    motion.animationRepeats = repeat;
    motion.frameWait = motion.animationDelay;
}

// --- Engine: running ------------------------------------------------------------------------

int Engine::EnterRoom(int room) {
    // The leave event goes out while currentRoom is still the old room, and the enter event after
    // the change. A negative currentRoom means there is no room to leave.
    if (currentRoom >= 0) RaiseEvent(AGSE_LEAVEROOM, currentRoom);
    currentRoom = room;
    return RaiseEvent(AGSE_ENTERROOM, room);
}

int Engine::RaiseEvent(int event, int data) {
    // The plugin sees only events it asked for through RequestEventHook; otherwise the result is
    // 0.
    if (!(requestedEventMask & event) || !plugin.engineOnEvent) return 0;
    return plugin.engineOnEvent(event, data);
}

// The order matters to the plugin: at the first event the characters have moved but are not drawn,
// so its changes still show in this frame. At the second the screen is complete and can be drawn
// over.
void Engine::RunFrame() {
    MoveCharacters();
    RaiseEvent(AGSE_PRESCREENDRAW, 0);
    Composite();
    RaiseEvent(AGSE_POSTSCREENDRAW, 0);
    ++frameCount;
}

int Engine::LoopFrameCount(int32_t view, int loop) const {
    // Takes the view from 0. A view or loop that does not exist gives 0 frames, and callers use
    // that as the test for a missing loop.
    if (view < 0 || view >= static_cast<int32_t>(views.size())) return 0;
    const View &record = views[static_cast<size_t>(view)];
    if (loop < 0 || loop >= static_cast<int>(record.loops.size())) return 0;
    return static_cast<int>(record.loops[static_cast<size_t>(loop)].size());
}

// Diagonal loops only when the character may use them and its view has that loop.
int Engine::LoopToward(int number, float dx, float dy) const {
    const AGSCharacter &character = characters[number];
    if (!(character.flags & CHF_NODIAGONAL)) {
        int diagonal = DiagonalLoop(dx, dy);
        // If the view lacks the diagonal loop, the direction falls back to the nearer straight
        // one.
        if (diagonal && LoopFrameCount(character.view, diagonal) > 0) return diagonal;
    }
    return StraightLoop(dx, dy);
}

void Engine::MoveCharacters() {
    // A pause stops movement, animation and idle counting, while RunFrame goes on raising events
    // and drawing.
    if (gamePaused) return;
    for (int number = 0; number < characterCount; ++number) {
        // MoveCharacter runs first because it sets walking, which the other two steps test.
        MoveCharacter(number);
        AnimateCharacter(number);
        UpdateIdle(number);
    }
}

void Engine::MoveCharacter(int number) {
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    if (motion.next >= motion.path.size()) return;
    // At least 1, so a character with speed 0 or less still reaches the end of its path.
    float speed = static_cast<float>(std::max<int16_t>(character.walkspeed, 1));
    float remaining = speed;
    // One frame's distance may cover several points: with speed 3 and a point 1 pixel away, the
    // character reaches it and spends the other 2 toward the next.
    while (remaining > 0 && motion.next < motion.path.size()) {
        const Point &target = motion.path[motion.next];
        float dx = static_cast<float>(target.x) - motion.x;
        float dy = static_cast<float>(target.y) - motion.y;
        float distance = std::sqrt(dx * dx + dy * dy);
        // A point equal to the current position gives no direction, so the loop is kept.
        if (distance > 0) character.loop = static_cast<int16_t>(LoopToward(number, dx, dy));
        if (distance <= remaining) {
            motion.x = static_cast<float>(target.x);
            motion.y = static_cast<float>(target.y);
            remaining -= distance;
            ++motion.next;
        } else {
            // Here distance is greater than remaining, which is above 0, so the division cannot be
            // by zero.
            motion.x += dx * remaining / distance;
            motion.y += dy * remaining / distance;
            remaining = 0;
        }
    }
    // Only the visible position is rounded. At speed 3 on an exact diagonal x grows by about 2.12
    // per frame and shows as 2, 4, 6, 8, so the rounding errors do not add up.
    character.x = static_cast<int32_t>(std::lround(motion.x));
    character.y = static_cast<int32_t>(std::lround(motion.y));
    // On arrival the route is cleared and the character shows its standing frame.
    if (motion.next >= motion.path.size()) {
        motion.path.clear();
        motion.next = 0;
        character.walking = 0;
        character.frame = 0;
        return;
    }
    character.walking = 1;
    // Walking shows frames 1 and up of the loop; frame 0 is the standing frame.
    if (--motion.frameWait > 0) return;
    motion.frameWait = std::max<int16_t>(character.animspeed, 1);
    int frames = LoopFrameCount(character.view, character.loop);
    if (frames <= 1) {
        character.frame = 0;
    } else {
        // A loop with 4 frames runs 1, 2, 3 and then 1 again.
        character.frame = static_cast<int16_t>(character.frame + 1);
        if (character.frame >= frames) character.frame = 1;
    }
}

void Engine::AnimateCharacter(int number) {
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    // Walking comes first, and it shares frameWait with the animation, so the two must not count
    // it down in the same frame.
    if (!character.animating || character.walking) return;
    if (--motion.frameWait > 0) return;
    motion.frameWait = motion.animationDelay;
    int frames = LoopFrameCount(character.view, character.loop);
    if (character.frame + 1 < frames) {
        character.frame = static_cast<int16_t>(character.frame + 1);
    } else if (motion.animationRepeats) {
        character.frame = 0;
    } else {
        // The character stays on the last frame of the loop when the animation ends.
        character.animating = 0;
    }
}

// A character standing in its normal view for idletime seconds plays its idle view;
// with idletime 0 the idle view repeats, otherwise it plays once.
void Engine::UpdateIdle(int number) {
    AGSCharacter &character = characters[number];
    Motion &motion = motions[number];
    // While idle, the checks run from the strongest reason to stop to the weakest: a view changed
    // from outside is left as it is, walking returns to the normal view, and a finished animation
    // either restarts or ends.
    if (motion.inIdle) {
        if (character.view != character.idleview) {
            motion.inIdle = false;  // someone else changed the view: the idle animation ends
            motion.idleFrames = 0;
            character.animating = 0;
        } else if (character.walking) {
            motion.inIdle = false;
            motion.idleFrames = 0;
            character.view = character.defview;
            character.animating = 0;
        } else if (!character.animating) {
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
    // Any of these conditions restarts the count, so the waiting time must pass without a break.
    if (character.idleview < 0 || motion.viewLocked || character.view != character.defview ||
        character.walking || character.animating) {
        motion.idleFrames = 0;
        return;
    }
    // Counted in frames: idletime 20 needs 20 * FramesPerSecond calls in a row, and idletime 0
    // starts on the first.
    if (++motion.idleFrames < character.idletime * FramesPerSecond) return;
    motion.idleFrames = 0;
    motion.inIdle = true;
    character.view = character.idleview;
    // The character keeps facing the same way if the idle view has frames for that loop.
    if (LoopFrameCount(character.view, character.loop) == 0) character.loop = 0;
    Animate(number, character.loop, std::max<int16_t>(character.animspeed, 1), false);
}

void Engine::Composite() {
    if (!screen) return;
    if (background) {
        // Cleared to black first, because an image smaller than the screen leaves parts uncovered.
        clear_to_color(screen, makecol_depth(screenDepth, 0, 0, 0));
        blit(background, screen, 0, 0, 0, 0, background->w, background->h);
    } else {
        clear_to_color(screen, backgroundColour);
    }
    drawOrder.clear();
    for (int number = 0; number < characterCount; ++number) {
        const AGSCharacter &character = characters[number];
        // Hidden characters, those in other rooms and those with a negative view are left out.
        if (character.on && character.room == currentRoom && character.view >= 0) drawOrder.push_back(number);
    }
    // Baseline 0 or less means "use y", as in the engine.
    auto baselineOf = [this](int number) {
        const AGSCharacter &character = characters[number];
        return character.baseline < 1 ? character.y : character.baseline;
    };
    // Smaller baselines are drawn first, so characters further down cover those behind them. The
    // stable sort keeps equal ones in number order, which stops them from swapping between frames.
    std::stable_sort(drawOrder.begin(), drawOrder.end(),
                     [&](int a, int b) { return baselineOf(a) < baselineOf(b); });
    for (int number : drawOrder) DrawCharacter(number);
}

// The sprite's anchor, column width / 2 of its bottom row, lands on the character's
// position in screen pixels; pic_yoffs moves the picture down.
void Engine::DrawCharacter(int number) {
    const AGSCharacter &character = characters[number];
    // GetViewFrame counts views from 1, character.view from 0. A frame or sprite that does not
    // exist just leaves the character undrawn.
    AGSViewFrame *frame = GetViewFrame(character.view + 1, character.loop, character.frame);
    if (!frame) return;
    BITMAP *sprite = GetSpriteGraphic(frame->pic);
    if (!sprite) return;
    int factor = ResolutionFactor();
    // At position (160, 150) with factor 1, a sprite of 20 by 30 gets left 150 and top 121, so its
    // bottom row, 121 + 29, lies on y 150.
    int left = character.x * factor - sprite->w / 2;
    int top = character.y * factor + character.pic_yoffs - (sprite->h - 1);
    BITMAP *source = sprite;
    // A sprite of another depth is drawn from a temporary copy; the stored sprite keeps its own
    // depth, which a plugin may rely on. The copy is destroyed at the end.
    if (bitmap_color_depth(sprite) != screenDepth) {
        source = create_bitmap_ex(screenDepth, sprite->w, sprite->h);
        if (!source) return;
        blit(sprite, source, 0, 0, 0, 0, sprite->w, sprite->h);
    }
    if (frame->flags & ViewFrameFlipped) {
        draw_sprite_h_flip(screen, source, left, top);
    } else {
        draw_sprite(screen, source, left, top);
    }
    if (source != sprite) destroy_bitmap(source);
}

// --- Engine: script functions ---------------------------------------------------------------

void Engine::RegisterScriptFunction(const char *name, void *address) {
    // Adds without replacing an earlier entry of the same name; the lookup picks the newest. A
    // null name is stored as an empty one.
    functions.push_back({name ? name : "", address});
}

void *Engine::FindRegisteredFunction(const char *name) const {
    // Searches backwards, so the latest registration of a name is found first.
    for (size_t i = functions.size(); i-- > 0;) {
        if (functions[i].name == name) return functions[i].address;
    }
    return nullptr;
}

int Engine::CallScriptFunction(const char *name, const intptr_t *args, int count, intptr_t *result) {
    void *address = FindRegisteredFunction(name);
    if (!address) {
        lastError = std::string("no script function ") + name;
        return 0;
    }
    int least, most;
    AllowedArgumentCounts(name, &least, &most);
    // All checks come before the call, since a plain address cannot tell how many arguments its
    // function expects.
    if (count < least || count > most || count > MaxScriptArguments) {
        lastError = std::string(name) + ": wrong number of arguments (" + std::to_string(count) + ")";
        return 0;
    }
    intptr_t value = 0;
    switch (count) {
    case 0: value = reinterpret_cast<ScriptFunction0>(address)(); break;
    case 1: value = reinterpret_cast<ScriptFunction1>(address)(args[0]); break;
    case 2: value = reinterpret_cast<ScriptFunction2>(address)(args[0], args[1]); break;
    case 3: value = reinterpret_cast<ScriptFunction3>(address)(args[0], args[1], args[2]); break;
    case 4: value = reinterpret_cast<ScriptFunction4>(address)(args[0], args[1], args[2], args[3]); break;
    // Reached with the largest counts only, after the check above; it passes five arguments.
    default:
        value = reinterpret_cast<ScriptFunction5>(address)(args[0], args[1], args[2], args[3], args[4]);
        break;
    }
    if (result) *result = value;
    return 1;
}

// The engine's own names are compared first, so a plugin that registers one of them does not
// replace it here. Other names are looked up among the registered functions, which lets one plugin
// function be fetched by name.
void *Engine::GetScriptFunctionAddress(const char *name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "PlaySound") == 0) return reinterpret_cast<void *>(&PlaySoundFunction);
    if (std::strcmp(name, "Character::LockView^1") == 0) return reinterpret_cast<void *>(&LockViewFunction);
    if (std::strcmp(name, "Character::UnlockView^0") == 0) return reinterpret_cast<void *>(&UnlockViewFunction);
    if (std::strcmp(name, "Character::FaceLocation^3") == 0)
        return reinterpret_cast<void *>(&FaceLocationFunction);
    return FindRegisteredFunction(name);
}

void Engine::PlaySoundFunction(int32_t sound) {
    if (activeEngine) activeEngine->playedSounds.push_back(sound);
}

// As the engine: an invalid view ends the game; the view is fixed until UnlockView.
void Engine::LockViewFunction(AGSCharacter *record, int32_t view) {
    Engine *self = activeEngine;
    int number = self ? self->CharacterIndex(record) : -1;
    if (number < 0) return;
    // Valid numbers run from 1 to ViewCount(). Since AbortGame does not return, the code below
    // sees only a view that exists.
    if (view < 1 || view > self->ViewCount()) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "SetCharacterView: invalid view number (You said %d, max is %d)",
                      static_cast<int>(view), self->ViewCount());
        self->AbortGame(message);
    }
    AGSCharacter &character = self->characters[number];
    Motion &motion = self->motions[number];
    // The lock keeps UpdateIdle from switching to the idle view until UnlockViewFunction clears
    // it.
    motion.viewLocked = true;
    motion.inIdle = false;
    motion.idleFrames = 0;
    character.view = view - 1;
    character.animating = 0;
    character.frame = 0;
    if (self->LoopFrameCount(character.view, character.loop) == 0) character.loop = 0;
}

void Engine::UnlockViewFunction(AGSCharacter *record) {
    Engine *self = activeEngine;
    int number = self ? self->CharacterIndex(record) : -1;
    if (number < 0) return;
    AGSCharacter &character = self->characters[number];
    Motion &motion = self->motions[number];
    motion.viewLocked = false;
    motion.inIdle = false;
    motion.idleFrames = 0;
    character.view = character.defview;
    character.frame = 0;
    character.animating = 0;
    // Unlocking also removes the vertical picture offset, so the sprite stands on the character's
    // position again.
    character.pic_yoffs = 0;
    if (self->LoopFrameCount(character.view, character.loop) == 0) character.loop = 0;
}

// Turns at once to the loop nearest the direction; the last argument is not used.
void Engine::FaceLocationFunction(AGSCharacter *record, int32_t x, int32_t y, int32_t) {
    Engine *self = activeEngine;
    int number = self ? self->CharacterIndex(record) : -1;
    if (number < 0) return;
    AGSCharacter &character = self->characters[number];
    float dx = static_cast<float>(int64_t(x) - character.x);
    float dy = static_cast<float>(int64_t(y) - character.y);
    if (dx == 0 && dy == 0) return;
    character.loop = static_cast<int16_t>(self->LoopToward(number, dx, dy));
    character.frame = 0;
}

int Engine::CharacterIndex(const AGSCharacter *character) const {
    // The record has to lie inside the array of added characters; its distance from the start is
    // its number. Null or a copy held elsewhere gives -1, which the script functions treat as "do
    // nothing".
    if (character < characters || character >= characters + characterCount) return -1;
    return static_cast<int>(character - characters);
}

// --- Engine: the rest of IAGSEngine ---------------------------------------------------------

void Engine::RequestEventHook(int32_t event) {
    // The list keeps each request in order, duplicates included, while the mask that RaiseEvent
    // tests only gains bits.
    requestedEvents.push_back(event);
    requestedEventMask |= event;
}

void Engine::GetScreenDimensions(int32_t *width, int32_t *height, int32_t *colDepth) {
    ++screenQueries;
    // Each output may be null if the caller does not want it; the query is counted either way.
    if (width) *width = screenWidth;
    if (height) *height = screenHeight;
    if (colDepth) *colDepth = screenDepth;
}

AGSCharacter *Engine::GetCharacter(int32_t number) {
    if (number < 0 || number >= characterCount) return nullptr;
    // Points at the engine's own record, so what a plugin writes there takes effect in the next
    // step that reads it.
    return &characters[number];
}

BITMAP *Engine::GetSpriteGraphic(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(sprites.size())) return nullptr;
    return sprites[static_cast<size_t>(slot)].bitmap;
}

// Counts views from 1 but loops and frames from 0. Anything out of range gives null.
AGSViewFrame *Engine::GetViewFrame(int32_t view, int32_t loop, int32_t frame) {
    if (view < 1 || view > static_cast<int32_t>(views.size())) return nullptr;
    View &record = views[static_cast<size_t>(view - 1)];
    if (loop < 0 || loop >= static_cast<int32_t>(record.loops.size())) return nullptr;
    std::vector<AGSViewFrame> &frames = record.loops[static_cast<size_t>(loop)];
    if (frame < 0 || frame >= static_cast<int32_t>(frames.size())) return nullptr;
    return &frames[static_cast<size_t>(frame)];
}

int Engine::CreateDynamicSprite(int32_t colDepth, int32_t width, int32_t height) {
    // Invalid sizes or depths return 0, which is never the slot of a dynamic sprite.
    if (width <= 0 || height <= 0) return 0;
    if (colDepth != 8 && colDepth != 15 && colDepth != 16 && colDepth != 24 && colDepth != 32) return 0;
    BITMAP *bitmap = create_bitmap_ex(colDepth, width, height);
    if (!bitmap) return 0;
    clear_to_color(bitmap, bitmap_mask_color(bitmap));
    // Takes the first emptied slot before growing the list; slot 0 is skipped to keep it reserved.
    for (size_t slot = 1; slot < sprites.size(); ++slot) {
        if (!sprites[slot].bitmap) {
            sprites[slot] = Sprite{bitmap, true};
            return static_cast<int>(slot);
        }
    }
    sprites.push_back(Sprite{bitmap, true});
    return static_cast<int>(sprites.size()) - 1;
}

void Engine::DeleteDynamicSprite(int32_t slot) {
    // Static sprites, empty slots and numbers out of range are ignored, so deleting twice does no
    // harm as long as the slot has not been reused.
    if (!IsDynamicSprite(slot)) return;
    Sprite &sprite = sprites[static_cast<size_t>(slot)];
    destroy_bitmap(sprite.bitmap);
    // The slot is emptied but not removed, because erasing it would shift the numbers of all later
    // sprites.
    sprite = Sprite{};
}

// Only records the slot, in call order; the sprite is read afresh at each drawing, so nothing has
// to be refreshed.
void Engine::NotifySpriteUpdated(int32_t slot) { notifiedSprites.push_back(slot); }

bool Engine::IsDynamicSprite(int slot) const {
    return slot > 0 && slot < static_cast<int>(sprites.size()) && sprites[static_cast<size_t>(slot)].dynamic &&
           sprites[static_cast<size_t>(slot)].bitmap;
}

int Engine::DynamicSpriteCount() const {
    int count = 0;
    // Deleted sprites are not counted, so the number falls again after DeleteDynamicSprite.
    for (const Sprite &sprite : sprites) count += (sprite.dynamic && sprite.bitmap) ? 1 : 0;
    return count;
}

// --- Engine: managed objects ----------------------------------------------------------------

int Engine::RegisterManagedObject(const void *object, IAGSScriptManagedObject *callback) {
    int handle = nextHandle++;
    managed.push_back({handle, object, callback});
    return handle;
}

void Engine::AddManagedObjectReader(const char *typeName, IAGSManagedObjectReader *reader) {
    readers.push_back({typeName ? typeName : "", reader});
}

void Engine::RegisterUnserializedObject(int key, const void *object, IAGSScriptManagedObject *callback) {
    managed.push_back({key, object, callback});
    // Restored objects keep their saved handle, and new ones must not collide with it: if
    // nextHandle is 3 and key 7 comes in, the next new object gets 8.
    nextHandle = std::max(nextHandle, key + 1);
}

const void *Engine::ManagedObjectAddress(int handle) const {
    for (const ManagedEntry &entry : managed) {
        if (entry.handle == handle) return entry.address;
    }
    return nullptr;
}

void Engine::ReleaseHandle(int handle) {
    for (size_t i = 0; i < managed.size(); ++i) {
        ManagedEntry entry = managed[i];
        if (entry.handle != handle) continue;
        // An object may refuse removal by returning something other than 1, and then its handle
        // stays valid.
        if (entry.callback->Dispose(static_cast<const char *>(entry.address), false) == 1)
            managed.erase(managed.begin() + static_cast<long>(i));
        return;
    }
}

std::vector<SavedObject> Engine::SaveGame() {
    std::vector<SavedObject> saved;
    for (const ManagedEntry &entry : managed) {
        const char *type = entry.callback->GetType();
        int size = entry.callback->Serialize(static_cast<const char *>(entry.address), serializeBuffer.data(),
                                             static_cast<int>(serializeBuffer.size()));
        // With the 4096 byte buffer, a reported size of 5000 is cut to 4096 and one of -1 becomes
        // 0.
        size = std::clamp(size, 0, static_cast<int>(serializeBuffer.size()));
        saved.push_back({entry.handle, type ? type : "",
                         std::vector<char>(serializeBuffer.begin(), serializeBuffer.begin() + size)});
    }
    return saved;
}

int Engine::RestoreGame(const std::vector<SavedObject> &saved) {
    std::vector<ManagedEntry> old;
    // Readers add to managed during the restore, so it has to be empty before they run; the old
    // entries are disposed from the swapped list.
    old.swap(managed);
    for (const ManagedEntry &entry : old) entry.callback->Dispose(static_cast<const char *>(entry.address), true);
    int ok = 1;
    for (const SavedObject &object : saved) {
        IAGSManagedObjectReader *reader = nullptr;
        for (const ReaderEntry &entry : readers) {
            // Later readers overwrite the choice, so the last one added for a type is used.
            if (entry.type == object.type) reader = entry.reader;
        }
        if (!reader) {
            lastError = "no managed object reader for type \"" + object.type + "\"";
            ok = 0;
            continue;
        }
        size_t before = managed.size();
        // The reader is expected to call RegisterUnserializedObject with the saved handle, which
        // adds an entry and so passes the size test below.
        reader->Unserialize(object.handle, object.data.data(), static_cast<int>(object.data.size()));
        if (managed.size() == before) {
            lastError = "the reader for type \"" + object.type + "\" registered no object";
            ok = 0;
        }
    }
    return ok;
}

}  // namespace standin
