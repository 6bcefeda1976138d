// The stand-in engine on its own: movement, loops, views, sprites, compositing, script
// functions, events and managed objects, without a plugin.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ags/script_abi.h"
#include "pixel_format.h"
#include "stand_in_engine.h"
#include "support/plugin_harness.h"

namespace {

using standin::Engine;
using standin::EnginePixel;
using standin::EnginePixel32;

using LockView = void (*)(AGSCharacter *, int32_t);
using UnlockView = void (*)(AGSCharacter *);
using FaceLocation = void (*)(AGSCharacter *, int32_t, int32_t, int32_t);
using PlaySound = void (*)(int32_t);

// The cast checks nothing, so Function must match the signature of the function behind the name. A
// name the engine does not know gives null, which is why a test may call the result at once only
// for names the engine provides.
template <typename Function>
Function Fetch(Engine &engine, const char *name) {
    return reinterpret_cast<Function>(engine.GetScriptFunctionAddress(name));
}

// Takes a view number as AddView returns it, counted from 0, while GetViewFrame and LockView count
// views from 1. Both defview and view are set, so the character starts in its normal view and
// returns to the same one after talking or idling. Returns the character's number.
int AddCharacterAt(Engine &engine, int x, int y, int view = 0) {
    AGSCharacter character = standin::DefaultCharacter();
    character.x = x;
    character.y = y;
    character.defview = view;
    character.view = view;
    return engine.AddCharacter(character);
}

}  // namespace

// Characters are numbered from 0 in the order they are added. The 301st is refused with -1 and
// leaves the count at 300. GetCharacter hands out the engine's own record, not a copy, so what is
// written through the pointer is seen through Character() too.
TEST(EngineCharacters, HoldsUpTo300) {
    Engine engine(320, 200, 32);
    for (int i = 0; i < standin::MaxCharacters; ++i) EXPECT_EQ(engine.AddCharacter(standin::DefaultCharacter()), i);
    EXPECT_EQ(engine.AddCharacter(standin::DefaultCharacter()), -1);
    EXPECT_EQ(engine.GetNumCharacters(), 300);
    EXPECT_EQ(engine.GetCharacter(299), &engine.Character(299));
}

// As the engine: asking for a character the game does not have ends the game.
TEST(EngineCharactersDeathTest, GetCharacterPastTheCountEndsTheGame) {
    // EXPECT_EXIT runs its statement in a child process and checks that process's exit code and
    // error output. The engine in this process lives on, so one engine can serve several cases
    // that end the game.
    Engine engine(320, 200, 32);
    engine.AddCharacter(standin::DefaultCharacter());
    engine.AddCharacter(standin::DefaultCharacter());
    // With two characters the valid numbers are 0 and 1: 2 is the first past the count, 300 is
    // past the engine's limit, and -1 is the reason the pattern allows a minus sign.
    for (int number : {2, 300, -1}) {
        EXPECT_EXIT(engine.GetCharacter(number), testing::ExitedWithCode(standin::GameEndedExitCode),
                    "GetCharacter: character -?[0-9]+ does not exist")
            << number;
    }
}

TEST(EngineViews, GetViewFrameIsOneBasedAndNullPastTheLastFrame) {
    Engine engine(320, 200, 32);
    // The outer braces list the loops, the inner ones the frames of a loop: this is one loop with
    // two frames, showing pictures 7 and 8. AddView calls it view 0, and the lookups below ask for
    // it as view 1.
    int view = engine.AddView({{AGSViewFrame{7, 0, 0, 0, 0, 0, {}}, AGSViewFrame{8, 0, 0, 0, 0, 0, {}}}});
    EXPECT_EQ(view, 0);
    ASSERT_NE(engine.GetViewFrame(1, 0, 1), nullptr);
    EXPECT_EQ(engine.GetViewFrame(1, 0, 1)->pic, 8);
    // The pointer leads into the engine's own frame, so a picture number written through it is
    // what the next lookup reads.
    engine.GetViewFrame(1, 0, 0)->pic = 42;
    EXPECT_EQ(engine.GetViewFrame(1, 0, 0)->pic, 42);
    // Frames outside the loop give null on both sides. This differs from a missing view or loop,
    // which ends the game, so a caller can walk the frames of an existing loop until it meets
    // null.
    EXPECT_EQ(engine.GetViewFrame(1, 0, 2), nullptr);
    EXPECT_EQ(engine.GetViewFrame(1, 0, -1), nullptr);
}

// As the engine: a view or loop that does not exist ends the game, for GetViewFrame and
// for the two engine script functions that count loops and frames.
TEST(EngineViewsDeathTest, MissingViewsAndLoopsEndTheGame) {
    using LoopCount = int32_t (*)(int32_t);
    using FrameCount = int32_t (*)(int32_t, int32_t);
    Engine engine(320, 200, 32);
    // This form of AddView takes the number of loops, the frames in each loop and the sprite those
    // frames show: here two loops of three frames.
    engine.AddView(2, 3, 0);
    const auto loopCount = Fetch<LoopCount>(engine, "Game::GetLoopCountForView^1");
    const auto frameCount = Fetch<FrameCount>(engine, "Game::GetFrameCountForLoop^2");
    ASSERT_TRUE(loopCount && frameCount);
    EXPECT_EQ(loopCount(1), 2);
    EXPECT_EQ(frameCount(1, 1), 3);
    const int ended = standin::GameEndedExitCode;
    struct Missing {
        int32_t view, loop;
        const char *message;
    };
    // One view exists, so with numbers counted from 1 both 0 and 2 miss it by one. Loops count
    // from 0, so in a view of two loops 2 is the first missing one and -1 lies before the start.
    const Missing cases[] = {{0, 0, "view 0 does not exist"}, {2, 0, "view 2 does not exist"},
                             {1, 2, "view 1 has no loop 2"}, {1, -1, "view 1 has no loop -1"}};
    for (const Missing &c : cases) {
        EXPECT_EXIT(engine.GetViewFrame(c.view, c.loop, 0), testing::ExitedWithCode(ended),
                    std::string("GetViewFrame: ") + c.message);
        // The pattern is searched for anywhere in the error output, so the same message text
        // serves both functions. Only for GetViewFrame is the function's name in front of it
        // checked as well.
        EXPECT_EXIT(frameCount(c.view, c.loop), testing::ExitedWithCode(ended), c.message);
    }
    EXPECT_EXIT(loopCount(0), testing::ExitedWithCode(ended), "view 0 does not exist");
    EXPECT_EXIT(loopCount(2), testing::ExitedWithCode(ended), "view 2 does not exist");
}

// A plugin may hold on to a frame pointer, so adding views must not move the frames of earlier
// ones. Fifty more views make the list of views grow far past its first size, and the old address
// must still be the one returned.
TEST(EngineViews, FramesStayPutWhenMoreViewsAreAdded) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 2, 0);
    AGSViewFrame *frame = engine.GetViewFrame(1, 7, 1);
    for (int i = 0; i < 50; ++i) engine.AddView(8, 2, 0);
    EXPECT_EQ(engine.GetViewFrame(1, 7, 1), frame);
}

// Slot 0 is the answer for a refused sprite, so a real one must be above 0. The number of a
// deleted sprite is given out again: after a is deleted, the next sprite created gets a, whatever
// its size. A plugin must therefore not keep using a number it has deleted.
TEST(EngineSprites, DynamicSpritesHaveNonZeroSlotsAndAreReused) {
    Engine engine(320, 200, 32);
    int a = engine.CreateDynamicSprite(32, 10, 20);
    int b = engine.CreateDynamicSprite(16, 5, 5);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    BITMAP *sprite = engine.GetSpriteGraphic(a);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->w, 10);
    EXPECT_EQ(sprite->h, 20);
    EXPECT_EQ(bitmap_color_depth(engine.GetSpriteGraphic(b)), 16);
    // All 10 x 20 = 200 pixels are magenta, the colour the engine treats as transparent, so a new
    // sprite shows nothing until it is drawn on.
    EXPECT_EQ(CountPixels(sprite, EnginePixel(32, 255, 0, 255)), 200);  // starts transparent
    EXPECT_EQ(engine.DynamicSpriteCount(), 2);
    engine.DeleteDynamicSprite(a);
    EXPECT_EQ(engine.GetSpriteGraphic(a), nullptr);
    EXPECT_EQ(engine.CreateDynamicSprite(32, 1, 1), a);
    engine.NotifySpriteUpdated(b);
    // With braces this is a list holding the one number b, not a list of b zeros, so the check
    // also proves that creating and deleting sprites notified nothing.
    EXPECT_EQ(engine.NotifiedSprites(), std::vector<int32_t>{b});
}

// Width alone, height alone and both together are tried, so a check of just one side would not
// pass. A bad size ends the game, while a bad colour depth is answered with 0.
TEST(EngineSpritesDeathTest, SpritesBelowOneByOneEndTheGame) {
    Engine engine(320, 200, 32);
    for (const auto &size : {std::pair{0, 10}, std::pair{10, -1}, std::pair{0, 0}}) {
        EXPECT_EXIT(engine.CreateDynamicSprite(32, size.first, size.second),
                    testing::ExitedWithCode(standin::GameEndedExitCode), "CreateDynamicSprite: invalid size");
    }
}

// A depth of 12 is refused with 0 and takes up no slot. Deleting works on dynamic sprites alone: a
// sprite added as part of the game survives the call, and an unknown number such as 9999 is
// ignored without ending the game.
TEST(EngineSprites, RefusesOddDepthsAndDeletesOnlyDynamicSprites) {
    Engine engine(320, 200, 32);
    EXPECT_EQ(engine.CreateDynamicSprite(12, 10, 10), 0);
    EXPECT_EQ(engine.DynamicSpriteCount(), 0);
    int gameSprite = engine.AddSprite(FilledBitmap(32, 4, 4, 1, 2, 3));
    engine.DeleteDynamicSprite(gameSprite);  // not a dynamic sprite: stays
    engine.DeleteDynamicSprite(9999);
    EXPECT_NE(engine.GetSpriteGraphic(gameSprite), nullptr);
    EXPECT_EQ(engine.GetSpriteGraphic(0), nullptr);
}

// The walk covers 30 pixels at 3 a move, so it takes ten calls of MoveCharacters: one that is
// inspected and nine more. The tenth lands exactly on 130, clears walking and puts the character
// back on frame 0.
TEST(EngineWalking, WalksAtItsSpeedWithTheLoopOfItsDirection) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 4, 0);
    int hero = AddCharacterAt(engine, 100, 100);
    // The character starts facing down. Without this flag it would first turn on the spot toward
    // the right, and x would still be 100 after the first move.
    engine.Character(hero).flags = CHF_NOTURNING;  // walks off at once
    engine.Character(hero).walkspeed = 3;
    engine.Walk(hero, {{130, 100}});
    engine.MoveCharacters();
    EXPECT_EQ(engine.Character(hero).x, 103);
    EXPECT_EQ(engine.Character(hero).loop, 2);
    EXPECT_NE(engine.Character(hero).walking, 0);
    for (int i = 0; i < 9; ++i) engine.MoveCharacters();
    EXPECT_EQ(engine.Character(hero).x, 130);
    EXPECT_EQ(engine.Character(hero).walking, 0);
    EXPECT_EQ(engine.Character(hero).frame, 0);
}

// Frame 0 is the standing frame and is left out while walking, so the cycle over a loop of four
// frames is 1, 2, 3, 1. With animspeed 2 each frame lasts two moves, and at speed 1 the 100 pixels
// are far from covered after the eight moves observed.
TEST(EngineWalking, WalkingFramesCycleFromOneAtTheAnimationSpeed) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 4, 0);
    int hero = AddCharacterAt(engine, 0, 100);
    engine.Character(hero).flags = CHF_NOTURNING;  // walks off at once
    engine.Character(hero).walkspeed = 1;
    engine.Character(hero).animspeed = 2;
    engine.Walk(hero, {{100, 100}});
    std::vector<int> frames;
    for (int i = 0; i < 8; ++i) {
        engine.MoveCharacters();
        frames.push_back(engine.Character(hero).frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 1, 2, 2, 3, 3, 1, 1}));
}

// Two moves of 5 bring x from 10 to 20, the third starts the second leg, and y goes from 10 to 15
// in the loop that faces down. While paused, MoveCharacters leaves the character where it is. From
// 15 the remaining 15 pixels need three moves; the five made here also show that it stays put once
// it has arrived.
TEST(EngineWalking, PathThroughSeveralPointsAndPause) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 2, 0);
    int hero = AddCharacterAt(engine, 10, 10);
    engine.Character(hero).flags = CHF_NOTURNING;  // walks off at once
    engine.Character(hero).walkspeed = 5;
    engine.Walk(hero, {{20, 10}, {20, 30}});
    engine.MoveCharacters();
    engine.MoveCharacters();  // reaches (20, 10) exactly, turns down
    EXPECT_EQ(engine.Character(hero).x, 20);
    EXPECT_EQ(engine.Character(hero).y, 10);
    engine.MoveCharacters();
    EXPECT_EQ(engine.Character(hero).y, 15);
    EXPECT_EQ(engine.Character(hero).loop, 0);
    engine.SetPaused(true);
    EXPECT_EQ(engine.IsGamePaused(), 1);
    engine.MoveCharacters();
    EXPECT_EQ(engine.Character(hero).y, 15);
    engine.SetPaused(false);
    for (int i = 0; i < 5; ++i) engine.MoveCharacters();
    EXPECT_EQ(engine.Character(hero).y, 30);
    EXPECT_EQ(engine.Character(hero).walking, 0);
}

// An offset to walk or look toward, with y growing downward, and the loop expected for it. Loops 0
// to 3 are down, left, right and up; 4 to 7 are down-right, up-right, down-left and up-left.
struct DirectionCase {
    int dx, dy;
    int withDiagonals;
    int withoutDiagonals;
};

// The fixture adds nothing of its own; it exists so that TEST_P can take the direction as its
// parameter.
class EngineLoops : public testing::TestWithParam<DirectionCase> {};

// Checks that walking and FaceLocation choose a loop by the same rule, once with diagonals allowed
// and once without. A new engine is made for each pass, so neither position nor flags carry over.
TEST_P(EngineLoops, LoopFromDirection) {
    DirectionCase c = GetParam();
    for (bool noDiagonals : {false, true}) {
        Engine engine(320, 200, 32);
        engine.AddView(8, 2, 0);
        int hero = AddCharacterAt(engine, 100, 100);
        engine.Character(hero).flags = CHF_NOTURNING;  // walks off at once
        if (noDiagonals) engine.Character(hero).flags |= CHF_NODIAGONAL;
        engine.Walk(hero, {{100 + c.dx, 100 + c.dy}});
        engine.MoveCharacters();
        EXPECT_EQ(engine.Character(hero).loop, noDiagonals ? c.withoutDiagonals : c.withDiagonals)
            << c.dx << "," << c.dy << (noDiagonals ? " no diagonals" : "");
        // FaceLocation turns the same way without moving (blocking: done when it returns).
        engine.Character(hero).loop = 3 - engine.Character(hero).loop % 4;
        // The loop was just set to a different one from what is expected: 3 minus the loop modulo
        // 4 turns 0 into 3, 2 into 1 and 6 into 1, never into itself. FaceLocation must therefore
        // really change it. The target is measured from where the walk left the character, and
        // multiplying the offset by 10 keeps its angle.
        Fetch<FaceLocation>(engine, "Character::FaceLocation^3")(&engine.Character(hero),
                                                                 engine.Character(hero).x + c.dx * 10,
                                                                 engine.Character(hero).y + c.dy * 10,
                                                                 standin::BlockingStyleBlock);
        EXPECT_EQ(engine.Character(hero).loop, noDiagonals ? c.withoutDiagonals : c.withDiagonals);
    }
}

// A diagonal loop is used from 22.5 degrees off the axis. For (50, 10) the angle is about 11
// degrees, so the loop stays 2; for (50, 30) it is about 31 degrees, so it becomes 4. Without
// diagonals the longer side decides, and equal sides go to the vertical one: (50, 50) gives down
// and (50, -50) gives up.
INSTANTIATE_TEST_SUITE_P(
    AllDirections, EngineLoops,
    testing::Values(DirectionCase{0, 50, 0, 0}, DirectionCase{-50, 0, 1, 1}, DirectionCase{50, 0, 2, 2},
                    DirectionCase{0, -50, 3, 3}, DirectionCase{50, 50, 4, 0}, DirectionCase{50, -50, 5, 3},
                    DirectionCase{-50, 50, 6, 0}, DirectionCase{-50, -50, 7, 3},
                    DirectionCase{50, 10, 2, 2},     // within 22.5 degrees of the axis
                    DirectionCase{50, 30, 4, 2}));  // beyond it

// A view with four loops has no diagonal ones, so the character falls back to the rule without
// diagonals even though its flag is not set: the equal sides of (50, 50) give loop 0. As a plain
// TEST this shares just the suite name with the parameterized tests, not their fixture.
TEST(EngineLoops, NoDiagonalLoopsInAFourLoopView) {
    Engine engine(320, 200, 32);
    engine.AddView(4, 2, 0);
    int hero = AddCharacterAt(engine, 100, 100);
    engine.Walk(hero, {{150, 150}});
    engine.MoveCharacters();
    EXPECT_EQ(engine.Character(hero).loop, 0);
}

// A turn passes the directions between, a step every animspeed + 1 frames, the shorter
// way round; diagonals only where the character has them; the no-turning flag does not
// stop it, a game that does not turn before facing does. While it turns, walking counts
// the steps left in thousands, plus 10000 the other way round (the first three cases and
// the no-turning one as the real engine turned them).
TEST(EngineTurning, FaceLocationTurnsThroughTheDirectionsBetween) {
    // One turn on the spot and its full trace. The loops list holds what is shown after each
    // change; walking has one entry more when the turn takes place in later frames, because its
    // first value is read right after the call.
    struct TurnCase {
        int fromLoop, dx, dy, flags, animspeed;
        bool turnBeforeFacing;
        std::vector<int> loops;    // after each step
        std::vector<int> walking;  // at the call, then after each step
    };
    // Going clockwise from down, the loops follow each other as 0, 6, 1, 7, 3, 5, 2, 4. Down to up
    // is four steps either way, so the tie goes clockwise and walking starts at 4000. Down to
    // right is two steps backward through 4, hence 10000 + 2000 = 12000. With diagonals off the
    // ring is 0, 1, 3, 2, so left to right takes two steps past up.
    const TurnCase cases[] = {
        {0, 0, -50, 0, 4, true, {6, 1, 7, 3}, {4000, 3000, 2000, 1000, 0}},  // down to up, clockwise on a tie
        {0, 50, 0, 0, 8, true, {4, 2}, {12000, 11000, 0}},                    // down to right
        {1, 50, 0, 0, 1, true, {7, 3, 5, 2}, {4000, 3000, 2000, 1000, 0}},   // left to right past up
        {2, 50, 50, 0, 0, true, {4}, {1000, 0}},                             // right to down-right
        {1, 50, 0, CHF_NODIAGONAL, 4, true, {3, 2}, {2000, 1000, 0}},
        {0, 0, -50, CHF_NOTURNING, 4, true, {6, 1, 7, 3}, {4000, 3000, 2000, 1000, 0}},
        {0, 50, 0, 0, 4, false, {2}, {0}},
    };
    for (const TurnCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromLoop << " toward " << c.dx << ", " << c.dy);
        Engine engine(320, 200, 32);
        engine.AddView(8, 2, 0);
        const int hero = AddCharacterAt(engine, 100, 100);
        AGSCharacter &character = engine.Character(hero);
        character.loop = static_cast<int16_t>(c.fromLoop);
        character.flags = c.flags;
        character.animspeed = static_cast<int16_t>(c.animspeed);
        engine.SetTurnBeforeFacing(c.turnBeforeFacing);
        // With this style the call returns while the steps of the turn are still to come;
        // MoveCharacters then takes them one at a time. The test with BlockingStyleBlock below
        // shows the other way, where the turn is over on return.
        Fetch<FaceLocation>(engine, "Character::FaceLocation^3")(&character, 100 + c.dx, 100 + c.dy, 920);
        std::vector<int> loops, walking{character.walking};
        // The loop has already changed at this point only when the game does not turn before
        // facing: the character then jumps straight to its new direction and walking stays 0.
        if (character.loop != c.fromLoop) loops.push_back(character.loop);
        // The longest turn in the table takes its fourth step at frame 15, with a step every five
        // frames, so 80 frames also show that nothing more happens once the turn is done.
        // Throughout, the character stands on frame 0 and does not move.
        for (int frame = 0; frame < 80; ++frame) {
            const int before = character.loop;
            engine.MoveCharacters();
            EXPECT_EQ(character.frame, 0);
            EXPECT_EQ(character.x, 100);
            if (character.loop != before) {
                loops.push_back(character.loop);
                walking.push_back(character.walking);
                // The first step comes with the first frame and the others at whole multiples of
                // the step length: with animspeed 8 the steps fall on frames 0 and 9.
                EXPECT_EQ(frame % standin::TurnStepFrames(c.animspeed), 0) << frame;
            }
        }
        EXPECT_EQ(loops, c.loops);
        EXPECT_EQ(walking, c.walking);
    }
}

// Before a walk the character turns toward the first point, standing, then walks: walking
// counts the turn's steps as for FaceLocation, plus the walk's own number (the real engine
// walked from down to right so, its walk numbered 257). With no-turning it walks at once.
TEST(EngineTurning, TurnsBeforeWalkingUnlessNoTurning) {
    // Runs the same walk with and without the turn. Twelve frames leave time for the whole turn
    // and some walking, but not for the 100 pixels, so walking still holds the walk's own number 1
    // at the end.
    for (int flags : {0, int{CHF_NOTURNING}}) {
        SCOPED_TRACE(flags);
        Engine engine(320, 200, 32);
        engine.AddView(8, 2, 0);
        const int hero = AddCharacterAt(engine, 100, 100);
        AGSCharacter &character = engine.Character(hero);
        character.flags = flags;
        engine.Walk(hero, {{200, 100}});
        std::vector<int> loops, walking{character.walking};
        int standingFrames = 0;
        for (int frame = 0; frame < 12; ++frame) {
            const int before = character.loop;
            engine.MoveCharacters();
            // Counts the frames in which the walk has not begun. The first turning step falls in
            // frame 0 and the second one step length later, and in that frame the character still
            // stands; this gives 1 + TurnStepFrames.
            if (character.x == 100) ++standingFrames;
            if (character.loop != before) {
                loops.push_back(character.loop);
                walking.push_back(character.walking);
            }
        }
        if (flags == 0) {
            EXPECT_EQ(loops, (std::vector<int>{4, 2}));
            // Down to right is two steps the other way round: 10000 + 2 * 1000 + 1 = 12001 at the
            // call, 11001 after the first step, and then just the walk's number 1 when the turn is
            // complete.
            EXPECT_EQ(walking, (std::vector<int>{12001, 11001, 1}));
            EXPECT_EQ(standingFrames, 1 + standin::TurnStepFrames(character.animspeed));
        } else {
            EXPECT_EQ(loops, (std::vector<int>{2}));
            // Without a turn, walking is still 0 right after Walk and gets its number with the
            // first move, which also sets the loop and moves the character.
            EXPECT_EQ(walking, (std::vector<int>{0, 1}));
            EXPECT_EQ(standingFrames, 0);
        }
        EXPECT_GT(character.x, 100);
        EXPECT_EQ(character.walking, 1);
    }
}

// A walk started while the character turns on the spot ends the turn; without a path the
// character stands.
TEST(EngineTurning, AWalkEndsTheTurn) {
    // The turn from down to up would pass 6, 1 and 7 before 3. One move takes it to 6 with steps
    // left over, which the assertion makes sure of. Walk with an empty path then drops those
    // steps, so the character stays on loop 6 and walking becomes 0.
    Engine engine(320, 200, 32);
    engine.AddView(8, 2, 0);
    const int hero = AddCharacterAt(engine, 100, 100);
    Fetch<FaceLocation>(engine, "Character::FaceLocation^3")(&engine.Character(hero), 100, 50, 920);
    engine.MoveCharacters();
    ASSERT_GE(engine.Character(hero).walking, AgsTurningSteps);
    engine.Walk(hero, {});
    engine.MoveCharacters();
    EXPECT_EQ(engine.Character(hero).walking, 0);
    EXPECT_EQ(engine.Character(hero).loop, 6);
}

// A blocking call runs whole game frames itself until the turn is done, so game time has passed
// when it returns. Down to up has four steps: the first in frame 1 and three more, each a step
// length later, which is the frame count expected below.
TEST(EngineTurning, BlockingFaceLocationRunsTheGameUntilTurned) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 2, 0);
    const int hero = AddCharacterAt(engine, 100, 100);
    Fetch<FaceLocation>(engine, "Character::FaceLocation^3")(&engine.Character(hero), 100, 50,
                                                             standin::BlockingStyleBlock);
    EXPECT_EQ(engine.Character(hero).loop, 3);
    EXPECT_EQ(engine.Character(hero).walking, 0);
    EXPECT_EQ(engine.FrameCount(), 1 + 3 * standin::TurnStepFrames(engine.Character(hero).animspeed));
}

// Talk switches the view at once, and its second argument is how many frames the talking lasts.
// With animspeed 1 the three frames change at each move: 1, 2, 0, 1. The fifth move ends the talk,
// recorded as -1, and gives back the normal view. Loop 2 exists in both views and is kept
// throughout.
TEST(EngineTalking, TalkViewCyclesItsFramesThenTheNormalView) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 2, 0);
    const int talk = engine.AddView(4, 3, 0);
    const int hero = AddCharacterAt(engine, 100, 100);
    AGSCharacter &character = engine.Character(hero);
    character.talkview = talk;
    character.animspeed = 1;
    character.loop = 2;
    engine.Talk(hero, 5);
    EXPECT_EQ(character.view, talk);
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        engine.MoveCharacters();
        frames.push_back(character.view == talk ? character.frame : -1);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 0, 1, -1}));
    EXPECT_EQ(character.view, 0);
    EXPECT_EQ(character.loop, 2);
}

// LockView counts views from 1, so 2 selects the view the character's own field calls 1. That view
// has two loops, so loop 5 is replaced by 0. Both locking and unlocking clear pic_yoffs; the test
// sets it to 9 again in between, so that the second clearing is seen too.
TEST(EngineScriptFunctions, LockAndUnlockViewAsTheEngineDoes) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 2, 0);
    engine.AddView(2, 3, 0);
    int hero = AddCharacterAt(engine, 100, 100);
    AGSCharacter &character = engine.Character(hero);
    character.loop = 5;
    character.pic_yoffs = 9;
    Fetch<LockView>(engine, "Character::LockView^1")(&character, 2);
    EXPECT_EQ(character.view, 1);
    EXPECT_EQ(character.loop, 0);  // the view has no loop 5
    EXPECT_EQ(character.frame, 0);
    EXPECT_EQ(character.pic_yoffs, 0);
    character.pic_yoffs = 9;
    Fetch<UnlockView>(engine, "Character::UnlockView^0")(&character);
    EXPECT_EQ(character.view, 0);
    EXPECT_EQ(character.pic_yoffs, 0);
}

// The number 2 would be the second view, but just one exists. Unlike an unknown sprite number, a
// missing view is not ignored here.
TEST(EngineScriptFunctionsDeathTest, LockViewToAMissingViewEndsTheGame) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 2, 0);
    int hero = AddCharacterAt(engine, 100, 100);
    EXPECT_EXIT(Fetch<LockView>(engine, "Character::LockView^1")(&engine.Character(hero), 2),
                testing::ExitedWithCode(standin::GameEndedExitCode), "invalid view number");
}

// Played sounds are kept in the order of the calls, which lets plugin tests compare whole
// sequences. A name the engine does not provide gives null and does not end the game, so a caller
// has to test the address before using it.
TEST(EngineScriptFunctions, PlaySoundRecordsAndUnknownNamesGiveNull) {
    Engine engine(320, 200, 32);
    Fetch<PlaySound>(engine, "PlaySound")(7);
    Fetch<PlaySound>(engine, "PlaySound")(3);
    EXPECT_EQ(engine.PlayedSounds(), (std::vector<int32_t>{7, 3}));
    EXPECT_EQ(engine.GetScriptFunctionAddress("Character::Walk^4"), nullptr);
}

namespace {
intptr_t AddTwo(intptr_t a, intptr_t b) { return a + b; }
// Script floats travel as the bits of a 32-bit float inside a pointer-sized integer, so the value
// is narrowed to 32 bits before being read as a float, and the result is packed the same way. The
// first argument is the object, which is not needed here.
intptr_t Half(intptr_t, intptr_t value) {
    return FloatToScriptBits(ScriptBitsToFloat(static_cast<int32_t>(value)) / 2);
}
intptr_t Five(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) { return a * b * c * d * e; }
}  // namespace

// The number after ^ counts the script arguments, and the object comes on top of it: ^1 accepts
// two values and ^4 accepts five. A set_ name carries no number and accepts the object and one
// value. Too many arguments or an unknown name give 0 and call nothing.
TEST(EngineScriptFunctions, CallsByNameWithTheCountTheNameAllows) {
    Engine engine(320, 200, 32);
    engine.RegisterScriptFunction("Thing::Sum^1", reinterpret_cast<void *>(&AddTwo));
    engine.RegisterScriptFunction("Thing::set_Half", reinterpret_cast<void *>(&Half));
    engine.RegisterScriptFunction("Thing::Product^4", reinterpret_cast<void *>(&Five));
    intptr_t args[5] = {2, 3, 4, 5, 6};
    intptr_t result = 0;
    EXPECT_EQ(engine.CallScriptFunction("Thing::Sum^1", args, 2, &result), 1);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(engine.CallScriptFunction("Thing::Product^4", args, 5, &result), 1);
    // The five arguments arrive in order and complete: 2 * 3 * 4 * 5 * 6 = 720. A lost or zeroed
    // one would change the product.
    EXPECT_EQ(result, 720);
    intptr_t floatArgs[2] = {0, FloatToScriptBits(3.0f)};
    EXPECT_EQ(engine.CallScriptFunction("Thing::set_Half", floatArgs, 2, &result), 1);
    EXPECT_EQ(ScriptBitsToFloat(static_cast<int32_t>(result)), 1.5f);
    EXPECT_EQ(engine.CallScriptFunction("Thing::Sum^1", args, 3, &result), 0);
    EXPECT_EQ(engine.CallScriptFunction("Thing::set_Half", args, 3, &result), 0);
    EXPECT_EQ(engine.CallScriptFunction("Thing::Missing^0", args, 0, &result), 0);
    // The list holds what was registered from outside, in that order; the functions the engine
    // itself provides, such as PlaySound, are not in it. The failed calls above added nothing
    // either.
    ASSERT_EQ(engine.RegisteredFunctions().size(), 3u);
    EXPECT_EQ(engine.RegisteredFunctions()[1].name, "Thing::set_Half");
    EXPECT_EQ(engine.GetScriptFunctionAddress("Thing::Sum^1"), reinterpret_cast<void *>(&AddTwo));
}

// An event no one asked for is not raised and gives 0. EnterRoom changes the current room even
// though no plugin is there to be told about it.
TEST(EngineEvents, OnlyRequestedEventsAreRaised) {
    Engine engine(320, 200, 32);
    EXPECT_EQ(engine.RaiseEvent(AGSE_ENTERROOM, 1), 0);
    engine.RequestEventHook(AGSE_ENTERROOM);
    EXPECT_EQ(engine.RequestedEvents(), std::vector<int32_t>{AGSE_ENTERROOM});
    EXPECT_EQ(engine.EnterRoom(4), 0);  // no plugin loaded: nothing to call
    EXPECT_EQ(engine.GetCurrentRoom(), 4);
}

// The accepted request comes first and runs in this very process, so the test would end there if
// the limit were too low. Negative numbers are refused in the same way as those from the limit up.
TEST(EngineEventsDeathTest, EventsFrom0x80000EndTheGame) {
    Engine engine(320, 200, 32);
    engine.RequestEventHook(AGSE_POSTRESTOREGAME);
    for (int32_t event : {AgsEventLimit, 0x100000, -1}) {
        EXPECT_EXIT(engine.RequestEventHook(event), testing::ExitedWithCode(standin::GameEndedExitCode),
                    "RequestEventHook: no such event")
            << event;
    }
}

// Room coordinates are screen pixels at every size, as in games made today; only a game
// that keeps low-resolution coordinates doubles them on screens wider than 400, and its
// room is then the screen's size in those units.
TEST(EngineScreen, DimensionsAndResolutionFactor) {
    // The columns are screen width, screen height and the factor expected once low-resolution
    // coordinates are switched on. A width of 400 is not yet wide enough to double; 640 is.
    const int cases[][3] = {{320, 200, 1}, {320, 240, 1}, {400, 300, 1}, {640, 400, 2},
                            {640, 480, 2}, {800, 600, 2}, {1024, 768, 2}};
    for (const auto &c : cases) {
        Engine engine(c[0], c[1], 16);
        EXPECT_FALSE(engine.LowResolutionCoordinates());
        int32_t width = 0, height = 0, depth = 0;
        engine.GetScreenDimensions(&width, &height, &depth);
        EXPECT_EQ(width, c[0]);
        EXPECT_EQ(height, c[1]);
        EXPECT_EQ(depth, 16);
        // A caller may pass null for a value it does not want; with three nulls the call simply
        // does nothing.
        engine.GetScreenDimensions(nullptr, nullptr, nullptr);
        EXPECT_EQ(engine.ResolutionFactor(), 1) << c[0];
        EXPECT_EQ(engine.RoomSize().x, c[0]);
        EXPECT_EQ(engine.RoomSize().y, c[1]);
        engine.SetLowResolutionCoordinates(true);
        EXPECT_EQ(engine.ResolutionFactor(), c[2]) << c[0];
        // The room shrinks in its own units while the screen keeps its pixels: with factor 2, 1024
        // x 768 pixels make a room of 512 x 384.
        EXPECT_EQ(engine.RoomSize().x, c[0] / c[2]);
        EXPECT_EQ(engine.RoomSize().y, c[1] / c[2]);
        EXPECT_EQ(engine.Screen()->w, c[0]);
        EXPECT_EQ(bitmap_color_depth(engine.Screen()), 16);
    }
}

// A 21 x 10 sprite, magenta but for its pixel at column 10 of the bottom row (drawn just
// above the character's position) and its top-left pixel.
class EngineCompositing : public testing::TestWithParam<int> {
protected:
    // The white pixel sits where the character's position lands: column 21 / 2 = 10 of the bottom
    // row. The green one in the corner shows that the picture itself is not enlarged.
    int AnchorSprite(Engine &engine, int depth) {
        BITMAP *sprite = FilledBitmap(depth, 21, 10, 255, 0, 255);
        putpixel(sprite, 10, 9, EnginePixel(depth, 255, 255, 255));
        putpixel(sprite, 0, 0, EnginePixel(depth, 0, 255, 0));
        return engine.AddSprite(sprite);
    }
};

// The position is multiplied by the factor, the sprite is not: at factor 2 the anchor is drawn at
// (200, 159) and the green corner 10 pixels to the left and 9 pixels above it. The count of
// background pixels is the whole screen less two, so the magenta part of the sprite left no trace.
TEST_P(EngineCompositing, AnchorLandsOnThePositionTimesTheFactor) {
    int depth = GetParam();
    for (auto [width, lowResolution] : {std::pair{320, false}, {640, false}, {640, true}}) {
        Engine engine(width, width == 320 ? 200 : 400, depth);
        engine.SetLowResolutionCoordinates(lowResolution);
        engine.SetBackgroundColour(0, 0, 128);
        int sprite = AnchorSprite(engine, depth);
        engine.AddView(8, 2, sprite);
        int hero = AddCharacterAt(engine, 100, 80);
        engine.EnterRoom(1);
        engine.Composite();
        BITMAP *shown = engine.Screen();
        int f = engine.ResolutionFactor();
        int white = EnginePixel(depth, 255, 255, 255);
        EXPECT_EQ(getpixel(shown, 100 * f, 80 * f - 1), white) << width;
        EXPECT_EQ(getpixel(shown, 100 * f - 10, 80 * f - 10), EnginePixel(depth, 0, 255, 0));
        EXPECT_EQ(CountPixels(shown, EnginePixel(depth, 0, 0, 128)), shown->w * shown->h - 2);
        // pic_yoffs draws the picture lower by that many pixels.
        engine.Character(hero).pic_yoffs = 5;
        engine.Composite();
        // The bottom row moves from 80 * f - 1 to 80 * f + 4, which is 5 screen pixels at both
        // factors: pic_yoffs is not multiplied.
        EXPECT_EQ(getpixel(shown, 100 * f, 80 * f + 4), white);
        EXPECT_EQ(getpixel(shown, 100 * f, 80 * f - 1), EnginePixel(depth, 0, 0, 128));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, EngineCompositing, testing::Values(16, 32));

// Where the engine put sprites of these sizes, each pixel its own colour (the box and
// which sprite pixel landed on each screen pixel, measured in the real engine).
TEST(EngineCompositing, SpriteBoxAsTheEngineDrawsIt) {
    // The sprite's size, the character's position and offset, and then the screen position
    // expected for the top-left corner of the box.
    struct Case {
        int width, height, x, y, yOffset;
        bool mirrored;
        int left, top;
    };
    // The rule behind the numbers is left = x - width / 2, rounded down in the division, and top =
    // y - height + offset. For 7 x 6 at (161, 101) this gives 161 - 3 = 158 and 101 - 6 = 95;
    // widths 4 and 5 at x 160 both start at 158. Mirroring leaves the box alone.
    const Case cases[] = {
        {5, 4, 160, 160, 0, false, 158, 156},  // odd: the middle column on x
        {4, 4, 160, 160, 0, false, 158, 156},  // even: column width / 2 on x
        {1, 1, 160, 160, 0, false, 160, 159},  // the bottom row just above y
        {2, 3, 160, 160, 0, false, 159, 157},
        {7, 6, 161, 101, 0, false, 158, 95},
        {6, 6, 161, 101, 0, false, 158, 95},
        {5, 4, 160, 160, 3, false, 158, 159},
        {5, 4, 160, 160, 10, false, 158, 166},
        {5, 4, 160, 160, -5, false, 158, 151},
        {5, 4, 160, 160, 0, true, 158, 156},  // mirrored in the same box
        {4, 4, 160, 160, 0, true, 158, 156},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " yoffs " << c.yOffset
                                        << (c.mirrored ? " mirrored" : ""));
        Engine engine(320, 200, 32);
        engine.SetBackgroundColour(0, 0, 0);
        BITMAP *sprite = create_bitmap_ex(32, c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) putpixel(sprite, x, y, EnginePixel(32, x + 1, y + 1, 200));
        AGSViewFrame frame = {};
        frame.pic = engine.AddSprite(sprite);
        frame.flags = c.mirrored ? AGSVF_MIRRORED : 0;
        const int view = engine.AddView({{frame}});
        const int hero = AddCharacterAt(engine, c.x, c.y, view);
        engine.Character(hero).pic_yoffs = static_cast<int16_t>(c.yOffset);
        engine.EnterRoom(1);
        engine.Composite();
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // In a mirrored frame, screen column x of the box shows sprite column width - 1 -
                // x. Since red and green hold the sprite's column and row, one comparison per
                // pixel finds a shift, a flip or a swapped row.
                const int column = c.mirrored ? c.width - 1 - x : x;
                EXPECT_EQ(getpixel(engine.Screen(), c.left + x, c.top + y), EnginePixel(32, column + 1, y + 1, 200))
                    << x << "," << y;
            }
        }
        // Proves that nothing was drawn outside the box: for 5 x 4 exactly 64000 - 20 pixels
        // remain black. No sprite pixel can be taken for background, because their blue is 200.
        EXPECT_EQ(CountPixels(engine.Screen(), EnginePixel(32, 0, 0, 0)), 320 * 200 - c.width * c.height);
    }
}

// The two 10 x 10 boxes overlap: rows 95 to 104 for red and 90 to 99 for blue, so (100, 99) lies
// in both and shows whichever is drawn last. Without a baseline of its own a character is sorted
// by y, 105 over 100; a baseline of 150 then puts blue on top.
TEST(EngineCompositing, BaselineOrderRoomAndSwitch) {
    Engine engine(320, 200, 32);
    int red = engine.AddSprite(FilledBitmap(32, 10, 10, 255, 0, 0));
    int blue = engine.AddSprite(FilledBitmap(32, 10, 10, 0, 0, 255));
    int redView = engine.AddView(1, 1, red);
    int blueView = engine.AddView(1, 1, blue);
    int front = AddCharacterAt(engine, 100, 105, redView);  // lower on screen: drawn last
    int back = AddCharacterAt(engine, 100, 100, blueView);
    engine.EnterRoom(1);
    engine.Composite();
    EXPECT_EQ(getpixel(engine.Screen(), 100, 99), EnginePixel(32, 255, 0, 0));
    engine.Character(back).baseline = 150;
    engine.Composite();
    EXPECT_EQ(getpixel(engine.Screen(), 100, 99), EnginePixel(32, 0, 0, 255));
    // From here on characters drop out of the picture: one switched off, then one sent to room 2
    // while room 1 is shown. With both gone the pixel has the black of a room without a
    // background.
    engine.Character(back).on = 0;
    engine.Composite();
    EXPECT_EQ(getpixel(engine.Screen(), 100, 99), EnginePixel(32, 255, 0, 0));
    engine.Character(front).room = 2;
    engine.Composite();
    EXPECT_EQ(getpixel(engine.Screen(), 100, 99), EnginePixel(32, 0, 0, 0));
}

// The character is given view 0 before that view exists, which is fine as long as the view is
// there when drawing starts. A frame that cannot be found makes Composite leave the character out,
// where GetViewFrame would end the game. All 64000 pixels keep the background.
TEST(EngineCompositing, BackgroundImageAndMissingFrames) {
    Engine engine(320, 200, 16);
    engine.SetBackgroundImage(FilledBitmap(32, 320, 200, 255, 0, 0));  // converted to 16 bits
    int hero = AddCharacterAt(engine, 100, 100, 0);
    engine.AddView(1, 1, 12345);  // a sprite that does not exist
    engine.Character(hero).loop = 3;  // nor does the loop
    engine.EnterRoom(1);
    engine.Composite();
    EXPECT_EQ(CountPixels(engine.Screen(), EnginePixel(16, 255, 0, 0)), 320 * 200);
}

// A dynamic sprite marked alpha-blended is laid over the room by its alpha channel, also
// mirrored; the mark goes with the sprite, and only dynamic sprites take it.
TEST(EngineCompositing, AlphaBlendedSpritesOverTheRoom) {
    Engine engine(320, 200, 32);
    engine.SetBackgroundColour(0, 0, 200);
    const int sprite = engine.CreateDynamicSprite(32, 3, 1);
    BITMAP *bitmap = engine.GetSpriteGraphic(sprite);
    // Takes alpha first, to read like the comments beside the calls, and passes it last, where
    // EnginePixel32 expects it.
    const auto pixel = [](int a, int r, int g, int b) { return EnginePixel32(r, g, b, a); };
    putpixel(bitmap, 0, 0, pixel(255, 255, 255, 0));  // opaque yellow
    putpixel(bitmap, 1, 0, pixel(128, 0, 0, 0));      // half black
    putpixel(bitmap, 2, 0, pixel(0, 255, 255, 255));  // transparent white
    std::vector<std::vector<AGSViewFrame>> loops(2, std::vector<AGSViewFrame>(1));
    loops[0][0].pic = sprite;
    loops[1][0].pic = sprite;
    loops[1][0].flags = AGSVF_MIRRORED;
    const int hero = AddCharacterAt(engine, 100, 100, engine.AddView(loops));
    engine.EnterRoom(1);
    EXPECT_FALSE(engine.IsAlphaBlendedSprite(sprite));
    engine.SetSpriteAlphaBlended(sprite, 1);
    // Marking a sprite that belongs to the game, or a number that does not exist, is ignored and
    // does not end the game.
    engine.SetSpriteAlphaBlended(engine.AddSprite(FilledBitmap(32, 1, 1, 0, 0, 0)), 1);
    engine.SetSpriteAlphaBlended(999, 1);
    EXPECT_TRUE(engine.IsAlphaBlendedSprite(sprite));
    engine.Composite();
    BITMAP *shown = engine.Screen();
    // The 3 x 1 sprite at (100, 100) covers columns 99 to 101 of row 99. Opaque yellow replaces
    // the background, and transparent white leaves it at 200 although its colour channels are
    // full.
    EXPECT_EQ(getpixel(shown, 99, 99), EnginePixel(32, 255, 255, 0));
    EXPECT_EQ(getpixel(shown, 100, 99), EnginePixel(32, 0, 0, 100));  // 200 * (256 - 129) / 256
    EXPECT_EQ(getpixel(shown, 101, 99), EnginePixel(32, 0, 0, 200));
    // Loop 1 shows the same sprite mirrored, so yellow and the transparent pixel change places
    // while the middle one stays.
    engine.Character(hero).loop = 1;
    engine.Composite();
    EXPECT_EQ(getpixel(shown, 101, 99), EnginePixel(32, 255, 255, 0));
    EXPECT_EQ(getpixel(shown, 99, 99), EnginePixel(32, 0, 0, 200));
    // The new sprite gets the same number but not the mark. If the mark stayed with the number, a
    // plain sprite would suddenly be blended by its alpha.
    engine.DeleteDynamicSprite(sprite);
    EXPECT_EQ(engine.CreateDynamicSprite(32, 3, 1), sprite);
    EXPECT_FALSE(engine.IsAlphaBlendedSprite(sprite));
    EXPECT_EQ(engine.UnusedSlotReport(), "");
}

// Room coordinates times the factor are pixels, scrolled by the viewport; back again, both
// pixels of a low-resolution unit give that unit.
// The same room on a 320x200 screen, on a 640x400 one with its coordinates doubled (every
// length r = 2 times as long in room units) and on one that keeps low-resolution
// coordinates (factor f = 2): each shows the same part of it.
TEST(EngineViewport, RoomAndViewportCoordinatesBothWays) {
    const struct {
        int screen;  // screen pixels per 320-wide unit
        bool lowResolution;
    } cases[] = {{1, false}, {2, false}, {2, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << (c.lowResolution ? " low-res" : ""));
        Engine engine(320 * c.screen, 200 * c.screen, 32);
        engine.SetLowResolutionCoordinates(c.lowResolution);
        // The factor f turns room units into pixels and r scales the test's lengths, so that r * f
        // is the number of screen pixels per unit in all three cases. The expected pixel values
        // can therefore be written with c.screen alone.
        const int f = engine.ResolutionFactor(), r = c.screen / f;
        EXPECT_EQ(f, c.lowResolution ? 2 : 1);
        engine.SetRoomSize(800 * r, 300 * r);
        engine.SetViewport(420 * r, 60 * r);
        EXPECT_EQ(engine.Viewport().x, 420 * r);
        EXPECT_EQ(engine.Viewport().y, 60 * r);
        // The viewport starts at 420 * r, so room x 500 * r is 80 * r units into it, and times f
        // that is 80 * c.screen pixels. The way back divides by f and adds the viewport again.
        int32_t x = 500 * r, y = 70 * r;
        engine.RoomToViewport(&x, &y);
        EXPECT_EQ(x, 80 * c.screen);
        EXPECT_EQ(y, 10 * c.screen);
        engine.ViewportToRoom(&x, &y);
        EXPECT_EQ(x, 500 * r);
        EXPECT_EQ(y, 70 * r);
        // With f = 2 these are the second pixel of a unit and a pixel left of the screen. 161 / 2
        // gives 80 and so room x 500. For -1 the division must round down to -1: rounding toward
        // zero would give 60 instead of 59.
        int32_t odd = 80 * c.screen + f - 1, negative = -1;
        engine.ViewportToRoom(&odd, &negative);
        EXPECT_EQ(odd, 500 * r);
        EXPECT_EQ(negative, 60 * r - 1);
        int32_t only = 430 * r;
        engine.RoomToViewport(&only, nullptr);  // a null pointer skips its coordinate
        EXPECT_EQ(only, 10 * c.screen);
        engine.ViewportToRoom(nullptr, &only);
        EXPECT_EQ(only, (10 + 60) * r);  // taken as a y
        // Calls are counted even when one of the pointers is null: two through slot 30 from room
        // to viewport and three through slot 31 back.
        EXPECT_EQ(engine.SlotCalls(30), 2);
        EXPECT_EQ(engine.SlotCalls(31), 3);
        // The viewport stays inside the room, and the room covers the screen.
        engine.SetViewport(700 * r, -5);
        // The farthest the viewport can go is the room's width less the screen's, 800 - 320 = 480
        // units, so 700 is cut to that and -5 becomes 0.
        EXPECT_EQ(engine.Viewport().x, (800 - 320) * r);
        EXPECT_EQ(engine.Viewport().y, 0);
        engine.SetRoomSize(10, 10);
        // A room of 10 x 10 is enlarged to the screen's size in room units. That leaves nowhere to
        // scroll, so the viewport, last at 480 * r, goes back to 0.
        EXPECT_EQ(engine.RoomSize().x, 320 * r);
        EXPECT_EQ(engine.RoomSize().y, 200 * r);
        EXPECT_EQ(engine.Viewport().x, 0);
    }
}

// With the viewport at 300, room column 400, where green begins, is drawn at screen column 100,
// and the character at x 420 appears at 120. The nine white pixels are its whole 3 x 3 sprite.
// With the viewport at 0 it would be drawn at 420, past the 320 columns, and is clipped away.
TEST(EngineViewport, RoomAndCharactersAreDrawnThroughIt) {
    Engine engine(320, 200, 32);
    engine.SetRoomSize(640, 200);
    BITMAP *room = FilledBitmap(32, 640, 200, 0, 0, 128);
    rectfill(room, 400, 0, 639, 199, EnginePixel(32, 0, 128, 0));
    engine.SetBackgroundImage(room);
    const int sprite = engine.AddSprite(FilledBitmap(32, 3, 3, 255, 255, 255));
    engine.AddView(1, 1, sprite);
    AddCharacterAt(engine, 420, 150);
    engine.EnterRoom(1);
    engine.SetViewport(300, 0);
    engine.Composite();
    BITMAP *composed = engine.Screen();
    EXPECT_EQ(getpixel(composed, 99, 10), EnginePixel(32, 0, 0, 128));
    EXPECT_EQ(getpixel(composed, 100, 10), EnginePixel(32, 0, 128, 0));
    EXPECT_EQ(getpixel(composed, 120, 149), EnginePixel(32, 255, 255, 255));
    EXPECT_EQ(CountPixels(composed, EnginePixel(32, 255, 255, 255)), 9);
    engine.SetViewport(0, 0);  // the character is now beyond the screen's right edge
    engine.Composite();
    EXPECT_EQ(CountPixels(composed, EnginePixel(32, 255, 255, 255)), 0);
}

// The idle time is in seconds, and one call of MoveCharacters is one frame: the view changes with
// the last frame of the second, not before. The loop has three frames and animspeed 2, so six more
// moves play it once, after which the normal view returns.
TEST(EngineIdle, IdleViewAfterIdleTimeThenBack) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 2, 0);
    int idle = engine.AddView(8, 3, 0);
    int hero = AddCharacterAt(engine, 100, 100);
    AGSCharacter &character = engine.Character(hero);
    character.idleview = idle;
    character.idletime = 1;
    character.animspeed = 2;
    for (int i = 0; i < standin::FramesPerSecond - 1; ++i) engine.MoveCharacters();
    EXPECT_EQ(character.view, 0);
    engine.MoveCharacters();
    EXPECT_EQ(character.view, idle);
    EXPECT_NE(character.animating, 0);
    for (int i = 0; i < 6; ++i) engine.MoveCharacters();  // three frames, two engine frames each
    EXPECT_EQ(character.view, 0);
    EXPECT_EQ(character.animating, 0);
}

// Setting the idle time to 0 while the idle view plays makes it repeat: after 100 more moves a
// loop of two frames would long be over. It ends when someone else changes the view. The engine
// then accepts that view and just clears animating.
TEST(EngineIdle, IdleTimeZeroRepeatsUntilTheViewChanges) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 2, 0);
    int idle = engine.AddView(8, 2, 0);
    int hero = AddCharacterAt(engine, 100, 100);
    AGSCharacter &character = engine.Character(hero);
    character.idleview = idle;
    character.idletime = 20;
    for (int i = 0; i < 20 * standin::FramesPerSecond; ++i) engine.MoveCharacters();
    ASSERT_EQ(character.view, idle);
    character.idletime = 0;  // as the plugin does while its idle animation plays
    for (int i = 0; i < 100; ++i) engine.MoveCharacters();
    EXPECT_EQ(character.view, idle);
    character.view = character.defview;  // the plugin ends the idle animation itself
    engine.MoveCharacters();
    EXPECT_EQ(character.view, 0);
    EXPECT_EQ(character.animating, 0);
}

TEST(EngineAnimate, PlaysALoopOnceOrRepeating) {
    Engine engine(320, 200, 32);
    engine.AddView(8, 3, 0);
    int hero = AddCharacterAt(engine, 100, 100);
    engine.Animate(hero, 1, 1, false);
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i) {
        engine.MoveCharacters();
        // Packs both fields into one number: 11 and 21 are frames 1 and 2 while animating, 20 is
        // frame 2 with the animation over. Played once, the loop of three frames stops on its last
        // one.
        frames.push_back(engine.Character(hero).frame * 10 + engine.Character(hero).animating);
    }
    EXPECT_EQ(frames, (std::vector<int>{11, 21, 20, 20}));
    engine.Animate(hero, 1, 1, true);
    for (int i = 0; i < 3; ++i) engine.MoveCharacters();
    // When repeating, the third move wraps from frame 2 to 0 and the animation goes on.
    EXPECT_EQ(engine.Character(hero).frame, 0);
    EXPECT_NE(engine.Character(hero).animating, 0);
}

namespace {

struct Thing {
    int value;
};

// The engine knows an object just by its address and asks this class about it. The objects belong
// to the tests, so Dispose frees nothing and merely records who was disposed of and how often by
// force. Serialize returns the number of bytes written, or 0 when the buffer cannot hold the
// value.
class ThingCallbacks final : public IAGSScriptManagedObject {
public:
    int Dispose(const char *address, bool force) override {
        disposed.push_back(address);
        forced += force ? 1 : 0;
        return 1;
    }
    const char *GetType() override { return "Thing"; }
    int Serialize(const char *address, char *buffer, int bufsize) override {
        int value = reinterpret_cast<const Thing *>(address)->value;
        if (bufsize < static_cast<int>(sizeof value)) return 0;
        std::memcpy(buffer, &value, sizeof value);
        return sizeof value;
    }
    std::vector<const char *> disposed;
    int forced = 0;
};

// Rebuilds saved Things during a restore. It must register each one under the key it is given,
// since that key is the handle the rest of the saved game refers to. The objects live in the
// reader's own array of four, so the reader has to outlive the engine's use of them; the same
// holds for the engine and callbacks it refers to.
class ThingReader final : public IAGSManagedObjectReader {
public:
    ThingReader(Engine &host, ThingCallbacks &objects) : engine(host), callbacks(objects) {}
    void Unserialize(int key, const char *data, int size) override {
        if (size != sizeof(int)) return;
        std::memcpy(&restored[count].value, data, sizeof(int));
        // The slot is filled before it is registered, and the count moves on in the same step, so
        // the next object gets the next slot.
        engine.RegisterUnserializedObject(key, &restored[count++], &callbacks);
    }
    Thing restored[4] = {};
    int count = 0;

private:
    Engine &engine;
    ThingCallbacks &callbacks;
};

}  // namespace

// A restore first disposes of the two live objects by force, then has the reader make new ones.
// The handles stay the same while the addresses change: hb led to b before and leads to
// restored[1] afterwards. Releasing a handle makes its address null and lowers the count.
TEST(EngineManagedObjects, SaveAndRestoreThroughTheReaderOfTheType) {
    Engine engine(320, 200, 32);
    ThingCallbacks callbacks;
    ThingReader reader(engine, callbacks);
    engine.AddManagedObjectReader("Thing", &reader);
    Thing a{11}, b{22};
    int ha = engine.RegisterManagedObject(&a, &callbacks);
    int hb = engine.RegisterManagedObject(&b, &callbacks);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(engine.ManagedObjectAddress(hb), &b);
    const standin::SavedGame saved = engine.SaveGame();
    ASSERT_EQ(saved.objects.size(), 2u);
    EXPECT_EQ(saved.objects[0].type, "Thing");
    EXPECT_EQ(saved.objects[0].data.size(), sizeof(int));
    EXPECT_EQ(engine.RestoreGame(saved), 1);
    EXPECT_EQ(callbacks.forced, 2);
    ASSERT_EQ(reader.count, 2);
    EXPECT_EQ(reader.restored[1].value, 22);
    EXPECT_EQ(engine.ManagedObjectAddress(hb), &reader.restored[1]);
    engine.ReleaseHandle(ha);
    EXPECT_EQ(engine.ManagedObjectAddress(ha), nullptr);
    EXPECT_EQ(engine.ManagedObjectCount(), 1);
    // A new object never takes a restored handle.
    EXPECT_GT(engine.RegisterManagedObject(&a, &callbacks), hb);
}

// The failed restore gives 0 and names the type in the error text. The old object is gone by then:
// a restore that fails does not put back what was there before it.
TEST(EngineManagedObjects, RestoreWithoutAReaderForTheTypeFails) {
    Engine engine(320, 200, 32);
    ThingCallbacks callbacks;
    Thing a{1};
    engine.RegisterManagedObject(&a, &callbacks);
    const standin::SavedGame saved = engine.SaveGame();
    EXPECT_EQ(engine.RestoreGame(saved), 0);
    EXPECT_NE(engine.LastError().find("\"Thing\""), std::string::npos);
    EXPECT_EQ(engine.ManagedObjectCount(), 0);
}

// An object whose record is larger than the buffer the engine offers first asks for one
// of its size and is asked again.
class LargeCallbacks final : public IAGSScriptManagedObject {
public:
    int Dispose(const char *, bool) override { return 1; }
    const char *GetType() override { return "Large"; }
    int Serialize(const char *, char *buffer, int bufsize) override {
        offered.push_back(bufsize);
        // The negative size is the request for a larger buffer: the needed size with its sign
        // turned. Nothing is written in that case.
        if (bufsize < kSize) return -kSize;
        std::memset(buffer, 'L', kSize);
        return kSize;
    }
    static constexpr int kSize = 20000;
    std::vector<int> offered;
};

TEST(EngineSavedGames, SerializeIsAskedAgainWithTheBufferAnObjectAsksFor) {
    Engine engine(320, 200, 32);
    LargeCallbacks callbacks;
    Thing a{1};
    engine.RegisterManagedObject(&a, &callbacks);
    const standin::SavedGame saved = engine.SaveGame();
    // Exactly two calls: the first with 10240 bytes, which is too little for 20000, the second
    // with the size that was asked for.
    EXPECT_EQ(callbacks.offered, (std::vector<int>{10240, LargeCallbacks::kSize}));
    ASSERT_EQ(saved.objects.size(), 1u);
    EXPECT_EQ(saved.objects[0].data, std::vector<char>(LargeCallbacks::kSize, 'L'));
}

// Every dynamic sprite is freed before a restore, and the saved ones come back under their
// numbers with their pixels and flags; characters and views come back whole.
TEST(EngineSavedGames, RestoreBringsBackCharactersViewsAndDynamicSprites) {
    Engine engine(320, 200, 32);
    AGSCharacter ch = standin::DefaultCharacter();
    ch.defview = ch.view = engine.AddView(1, 1, 0);
    const int hero = engine.AddCharacter(ch);
    const int first = engine.CreateDynamicSprite(32, 4, 3);
    const int second = engine.CreateDynamicSprite(32, 2, 2);
    clear_to_color(engine.GetSpriteGraphic(second), makecol32(10, 20, 30));
    engine.SetSpriteAlphaBlended(second, 1);
    // Deleted before saving, so the one sprite in the saved game is not the first that was
    // created. A restore that simply handed out numbers from the start would give it the wrong
    // one.
    engine.DeleteDynamicSprite(first);
    engine.GetViewFrame(1, 0, 0)->pic = second;
    engine.Character(hero).x = 77;
    const standin::SavedGame saved = engine.SaveGame();

    // After saving, position, frame picture and sprites are all changed, so that each check below
    // can pass only if the restore really brought the value back.
    engine.Character(hero).x = 5;
    engine.GetViewFrame(1, 0, 0)->pic = 0;
    engine.DeleteDynamicSprite(second);
    const int later = engine.CreateDynamicSprite(32, 8, 8);
    ASSERT_EQ(engine.RestoreGame(saved), 1) << engine.LastError();
    EXPECT_EQ(engine.Character(hero).x, 77);
    EXPECT_EQ(engine.GetViewFrame(1, 0, 0)->pic, second);
    EXPECT_EQ(engine.DynamicSpriteCount(), 1);
    ASSERT_TRUE(engine.IsDynamicSprite(second));
    // Without this the next check would mean nothing: if the later sprite had received the number
    // of the saved one, that number would be in use after the restore anyway.
    ASSERT_NE(later, second);
    EXPECT_FALSE(engine.IsDynamicSprite(later));
    EXPECT_TRUE(engine.IsAlphaBlendedSprite(second));
    BITMAP *sprite = engine.GetSpriteGraphic(second);
    EXPECT_EQ(sprite->w, 2);
    EXPECT_EQ(getpixel(sprite, 1, 1), makecol32(10, 20, 30));
}

// As the engine: a character shows what it drew of its sprite until the engine is told the
// sprite changed, or until its frame shows another number.
TEST(EngineCompositing, CharacterKeepsItsDrawnPictureUntilTheSpriteIsNotified) {
    Engine engine(320, 200, 32);
    AGSCharacter ch = standin::DefaultCharacter();
    const int shown = engine.CreateDynamicSprite(32, 8, 8);
    clear_to_color(engine.GetSpriteGraphic(shown), makecol32(10, 20, 30));
    ch.defview = ch.view = engine.AddView(8, 2, shown);
    const int hero = engine.AddCharacter(ch);
    engine.EnterRoom(1);
    // Draws a frame and reads a pixel inside the 8 x 8 picture, whose rows run from y - 8 to y -
    // 1, so y - 2 is covered.
    auto pixelAtHero = [&] {
        engine.Composite();
        return getpixel(engine.Screen(), engine.Character(hero).x, engine.Character(hero).y - 2);
    };
    EXPECT_EQ(pixelAtHero(), makecol32(10, 20, 30));
    // Draws on the sprite without telling the engine. The pixel stays as it was until
    // NotifySpriteUpdated makes the engine take the picture anew.
    clear_to_color(engine.GetSpriteGraphic(shown), makecol32(200, 0, 0));
    EXPECT_EQ(pixelAtHero(), makecol32(10, 20, 30));
    engine.NotifySpriteUpdated(shown);
    EXPECT_EQ(pixelAtHero(), makecol32(200, 0, 0));
    clear_to_color(engine.GetSpriteGraphic(shown), makecol32(0, 0, 200));
    const int other = engine.CreateDynamicSprite(32, 8, 8);
    clear_to_color(engine.GetSpriteGraphic(other), makecol32(0, 200, 0));
    // Both frames of the loop are changed so that it does not matter which one is showing.
    // Switching to the other number and back drops the kept picture, so the blue drawn in the
    // meantime appears although it was never notified.
    for (int frame = 0; frame < 2; ++frame) engine.GetViewFrame(1, engine.Character(hero).loop, frame)->pic = other;
    EXPECT_EQ(pixelAtHero(), makecol32(0, 200, 0));
    for (int frame = 0; frame < 2; ++frame) engine.GetViewFrame(1, engine.Character(hero).loop, frame)->pic = shown;
    EXPECT_EQ(pixelAtHero(), makecol32(0, 0, 200));
}

// As the engine: the restored characters move once before the next frame, and a character
// showing a recreated sprite is drawn with the restored pixels, whatever the sprite holds
// later, until its frame shows another number.
TEST(EngineSavedGames, RestoredCharactersMoveOnceAndKeepTheirRestoredPicture) {
    Engine engine(320, 200, 32);
    AGSCharacter ch = standin::DefaultCharacter();
    const int shown = engine.CreateDynamicSprite(32, 8, 8);
    clear_to_color(engine.GetSpriteGraphic(shown), makecol32(10, 20, 30));
    ch.defview = ch.view = engine.AddView(8, 2, shown);
    ch.loop = 2;  // facing the walk: no turn on the spot first
    const int hero = engine.AddCharacter(ch);
    engine.EnterRoom(1);
    engine.Walk(hero, {{200, 150}});
    engine.RunFrame();
    const int x = engine.Character(hero).x;
    auto pixelAtHero = [&] {
        engine.Composite();
        return getpixel(engine.Screen(), engine.Character(hero).x, engine.Character(hero).y - 2);
    };
    // Sets the picture in all eight loops and both frames, because the walking character may be in
    // either frame at the time.
    auto showEverywhere = [&](int pic) {
        for (int loop = 0; loop < 8; ++loop)
            for (int frame = 0; frame < 2; ++frame) engine.GetViewFrame(1, loop, frame)->pic = pic;
    };
    const int restoredPixel = pixelAtHero();
    const standin::SavedGame saved = engine.SaveGame();
    ASSERT_EQ(engine.RestoreGame(saved), 1) << engine.LastError();
    // RunFrame was last called before saving, so this one step of walkspeed comes from RestoreGame
    // itself.
    EXPECT_EQ(engine.Character(hero).x, x + engine.Character(hero).walkspeed);
    clear_to_color(engine.GetSpriteGraphic(shown), makecol32(200, 0, 0));
    // For a restored picture even the notification changes nothing. This is the difference from a
    // sprite used in ordinary play, where the same call brings the new pixels.
    engine.NotifySpriteUpdated(shown);
    EXPECT_EQ(pixelAtHero(), restoredPixel);
    const int other = engine.CreateDynamicSprite(32, 8, 8);
    clear_to_color(engine.GetSpriteGraphic(other), makecol32(0, 200, 0));
    showEverywhere(other);
    const int otherPixel = pixelAtHero();
    EXPECT_NE(otherPixel, restoredPixel);
    // Back on its old number, the character is drawn from the sprite as it is now, red, so the
    // pixel matches neither the restored colour nor the other sprite's.
    showEverywhere(shown);
    EXPECT_NE(pixelAtHero(), restoredPixel);
    EXPECT_NE(pixelAtHero(), otherPixel);
}

// What the plugin writes with FWrite during the save event it reads back, exactly, with
// FRead during the restore event; the post-restore event comes last. Outside those events
// (or with another handle) neither moves a byte.
TEST(EngineSavedGames, PluginDataIsReadBackExactlyAtTheRestoreEvent) {
    // The event function is a plain function pointer, and a lambda can become one only if it
    // captures nothing; host and seen are static so that it can reach them. Being static they
    // outlive the test, hence the clearing before use.
    static Engine *host = nullptr;
    static std::vector<std::string> seen;
    Engine engine(320, 200, 32);
    host = &engine;
    seen.clear();
    engine.LoadedPlugin().engineOnEvent = [](int event, intptr_t data) -> intptr_t {
        const int32_t file = static_cast<int32_t>(data);
        char bytes[16] = {};
        if (event == AGSE_SAVEGAME) {
            EXPECT_EQ(host->FWrite(const_cast<char *>("abc"), 3, file), 3);
            EXPECT_EQ(host->FWrite(const_cast<char *>("de"), 2, file), 2);
            EXPECT_EQ(host->FWrite(const_cast<char *>("x"), 1, file + 1), 0);
            seen.push_back("save");
        } else if (event == AGSE_RESTOREGAME) {
            EXPECT_EQ(host->FRead(bytes, 0, file), 0);
            EXPECT_EQ(host->FRead(bytes, 4, file + 1), 0);
            // Five bytes were saved in two pieces, but reading need not follow the same pieces: 4
            // come first, then a request for 10 gets the 1 that is left, then 0. The array starts
            // out zeroed, so the text built from it ends after the fifth byte.
            EXPECT_EQ(host->FRead(bytes, 4, file), 4);
            EXPECT_EQ(host->FRead(bytes + 4, 10, file), 1);
            EXPECT_EQ(host->FRead(bytes + 5, 10, file), 0);
            seen.push_back(std::string("restore ") + bytes);
        } else if (event == AGSE_POSTRESTOREGAME) {
            seen.push_back("post-restore");
        }
        return 0;
    };
    char buffer[4] = {};
    // No save or restore is under way, so both calls answer 0.
    EXPECT_EQ(engine.FWrite(buffer, 4, 1), 0);
    EXPECT_EQ(engine.FRead(buffer, 4, 1), 0);
    engine.RequestEventHook(AGSE_SAVEGAME);
    engine.RequestEventHook(AGSE_RESTOREGAME);
    engine.RequestEventHook(AGSE_POSTRESTOREGAME);
    const standin::SavedGame saved = engine.SaveGame();
    EXPECT_TRUE(saved.hasPluginData);
    EXPECT_EQ(saved.pluginData, (std::vector<char>{'a', 'b', 'c', 'd', 'e'}));
    ASSERT_EQ(engine.RestoreGame(saved), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"save", "restore abcde", "post-restore"}));
    // A game saved without the plugin's data raises no restore event for it.
    standin::SavedGame without = saved;
    // Reader and writer agree on whether the plugin's data is there through this flag: with it
    // off, the restore event is skipped and the post-restore event still comes.
    without.hasPluginData = false;
    seen.clear();
    ASSERT_EQ(engine.RestoreGame(without), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"post-restore"}));
    engine.LoadedPlugin().engineOnEvent = nullptr;
}

// One reader may serve several types, as the second registration shows; what must not repeat is
// the type name, because a restore uses it to find the reader. Null and an empty name are refused
// with the same message.
TEST(EngineManagedObjectsDeathTest, AnEmptyOrSecondReaderTypeNameEndsTheGame) {
    Engine engine(320, 200, 32);
    ThingCallbacks callbacks;
    ThingReader reader(engine, callbacks);
    engine.AddManagedObjectReader("Thing", &reader);
    engine.AddManagedObjectReader("Other", &reader);
    const int ended = standin::GameEndedExitCode;
    EXPECT_EXIT(engine.AddManagedObjectReader("Thing", &reader), testing::ExitedWithCode(ended),
                "type \"Thing\" already has a reader");
    EXPECT_EXIT(engine.AddManagedObjectReader("", &reader), testing::ExitedWithCode(ended), "empty type name");
    EXPECT_EXIT(engine.AddManagedObjectReader(nullptr, &reader), testing::ExitedWithCode(ended), "empty type name");
}

namespace {
// The context comes back exactly as it was given to SetAbortHandler, here a C string. The handler
// ends the process itself, with a code that differs from the engine's default, so the test can
// tell which of the two ran.
void ExitWith7(const char *message, void *context) {
    std::fprintf(stderr, "%s: %s\n", static_cast<const char *>(context), message);
    std::exit(7);
}
}  // namespace

TEST(EngineAbortDeathTest, DefaultPrintsAndEndsWithItsCode) {
    Engine engine(320, 200, 32);
    EXPECT_EXIT(engine.AbortGame("Something - broke"), testing::ExitedWithCode(standin::GameEndedExitCode),
                "Something - broke");
}

TEST(EngineAbortDeathTest, HandlerDecidesHowTheGameEnds) {
    Engine engine(320, 200, 32);
    static char tag[] = "tool";
    engine.SetAbortHandler(&ExitWith7, tag);
    EXPECT_EXIT(engine.AbortGame("bad"), testing::ExitedWithCode(7), "tool: bad");
}

TEST(EngineEditor, RecordsHeadersAndVersion) {
    standin::Editor editor(3);
    EXPECT_EQ(editor.version, 3);
    static const char header[] = "struct A {\r\n};\r\n";
    editor.RegisterScriptHeader(header);
    ASSERT_EQ(editor.registered.size(), 1u);
    EXPECT_EQ(editor.registered[0].text, header);
    editor.UnregisterScriptHeader(header);
    EXPECT_TRUE(editor.registered.empty());
}

TEST(EngineEditor, WindowHandlesAreNullAndCounted) {
    standin::Editor editor(1);
    // The calls go through the interface, as a plugin would make them. Both queries add to the
    // same counter.
    IAGSEditor &asPluginSeesIt = editor;
    EXPECT_EQ(asPluginSeesIt.GetEditorHandle(), nullptr);
    EXPECT_EQ(asPluginSeesIt.GetWindowHandle(), nullptr);
    EXPECT_EQ(editor.handleQueries, 2);
}

// Every slot Solidar has no business with answers 0 or null, changes nothing and is counted
// under its own number, so the report names exactly the slots that were called.
TEST(EngineUnusedSlots, AnswerNothingAndAreCountedBySlot) {
    // Arguments for the calls, with values that would show a change: a slot that writes through a
    // pointer would spoil x, y, w or the text, which are compared at the very end.
    struct Args {
        int32_t x = 5, y = 6, w = 7;
        char text[5] = "text";
        BITMAP *bitmap = nullptr;
    };
    struct UnusedSlot {
        int slot;
        // Each entry is a lambda without captures, so it fits a plain function pointer. Methods
        // that return nothing use the comma operator to yield true; for them the test rests on the
        // call counts and the untouched arguments.
        bool (*call)(IAGSEngine &e, Args &a);  // true when the answer was 0 or null
    };
    const UnusedSlot slots[] = {
        {1, [](IAGSEngine &e, Args &) { return !e.GetEngineVersion(); }},
        {3, [](IAGSEngine &e, Args &) { return !e.GetScreen(); }},
        {5, [](IAGSEngine &e, Args &a) { return !e.GetSavedData(a.text, 4); }},
        {6, [](IAGSEngine &e, Args &) { return !e.GetVirtualScreen(); }},
        {7, [](IAGSEngine &e, Args &a) { return e.DrawText(1, 2, 0, 3, a.text), true; }},
        {9, [](IAGSEngine &e, Args &a) { return !e.GetRawBitmapSurface(a.bitmap); }},
        {10, [](IAGSEngine &e, Args &a) { return e.ReleaseBitmapSurface(a.bitmap), true; }},
        {11, [](IAGSEngine &e, Args &a) { return e.GetMousePosition(&a.x, &a.y), true; }},
        {13, [](IAGSEngine &e, Args &) { return !e.GetNumBackgrounds(); }},
        {14, [](IAGSEngine &e, Args &) { return !e.GetCurrentBackground(); }},
        {15, [](IAGSEngine &e, Args &) { return !e.GetBackgroundScene(0); }},
        {16, [](IAGSEngine &e, Args &a) { return e.GetBitmapDimensions(a.bitmap, &a.x, &a.y, &a.w), true; }},
        {19, [](IAGSEngine &e, Args &a) { return e.DrawTextWrapped(1, 2, 100, 0, 3, a.text), true; }},
        {20, [](IAGSEngine &e, Args &a) { return e.SetVirtualScreen(a.bitmap), true; }},
        {21, [](IAGSEngine &e, Args &a) { return !e.LookupParserWord(a.text); }},
        {22, [](IAGSEngine &e, Args &a) { return e.BlitBitmap(0, 0, a.bitmap, 1), true; }},
        {23, [](IAGSEngine &e, Args &) { return e.PollSystem(), true; }},
        {26, [](IAGSEngine &e, Args &) { return !e.GetGameOptions(); }},
        {27, [](IAGSEngine &e, Args &) { return !e.GetPalette(); }},
        {28, [](IAGSEngine &e, Args &) { return e.SetPalette(0, 255, nullptr), true; }},
        {29, [](IAGSEngine &e, Args &) { return !e.GetPlayerCharacter(); }},
        {32, [](IAGSEngine &e, Args &) { return !e.GetNumObjects(); }},
        {33, [](IAGSEngine &e, Args &) { return !e.GetObject(0); }},
        {35, [](IAGSEngine &e, Args &) { return !e.CreateBlankBitmap(8, 8, 32); }},
        {36, [](IAGSEngine &e, Args &) { return e.FreeBitmap(nullptr), true; }},
        {37, [](IAGSEngine &e, Args &) { return !e.GetRoomMask(0); }},
        {39, [](IAGSEngine &e, Args &) { return !e.GetWalkbehindBaseline(1); }},
        {41, [](IAGSEngine &e, Args &a) { return !e.GetBitmapTransparentColor(a.bitmap); }},
        {42, [](IAGSEngine &e, Args &) { return !e.GetAreaScaling(1, 2); }},
        {44, [](IAGSEngine &e, Args &) { return !e.GetRawPixelColor(15); }},
        {45, [](IAGSEngine &e, Args &) { return !e.GetSpriteWidth(1); }},
        {46, [](IAGSEngine &e, Args &) { return !e.GetSpriteHeight(1); }},
        {47, [](IAGSEngine &e, Args &a) { return e.GetTextExtent(0, a.text, &a.x, &a.y), true; }},
        {48, [](IAGSEngine &e, Args &a) { return e.PrintDebugConsole(a.text), true; }},
        {49, [](IAGSEngine &e, Args &a) { return e.PlaySoundChannel(1, 2, 255, 0, a.text), true; }},
        {50, [](IAGSEngine &e, Args &) { return !e.IsChannelPlaying(1); }},
        {51, [](IAGSEngine &e, Args &) { return e.MarkRegionDirty(0, 0, 9, 9), true; }},
        {52, [](IAGSEngine &e, Args &) { return !e.GetMouseCursor(0); }},
        {53, [](IAGSEngine &e, Args &a) {
             return e.GetRawColorComponents(32, 0x123456, &a.x, &a.y, &a.w, &a.x), true;
         }},
        {54, [](IAGSEngine &e, Args &) { return !e.MakeRawColorPixel(32, 1, 2, 3, 4); }},
        {55, [](IAGSEngine &e, Args &) { return !e.GetFontType(0); }},
        {58, [](IAGSEngine &e, Args &) { return !e.IsSpriteAlphaBlended(1); }},
        {59, [](IAGSEngine &e, Args &) { return e.UnrequestEventHook(AGSE_KEYPRESS), true; }},
        {60, [](IAGSEngine &e, Args &a) { return e.BlitSpriteTranslucent(0, 0, a.bitmap, 50), true; }},
        {61, [](IAGSEngine &e, Args &a) { return e.BlitSpriteRotated(0, 0, a.bitmap, 90), true; }},
        {62, [](IAGSEngine &e, Args &) { return e.DisableSound(), true; }},
        {63, [](IAGSEngine &e, Args &) { return !e.CanRunScriptFunctionNow(); }},
        {64, [](IAGSEngine &e, Args &a) { return !e.CallGameScriptFunction(a.text, 1, 0, 0, 0, 0); }},
        {67, [](IAGSEngine &e, Args &a) { return e.QueueGameScriptFunction(a.text, 1, 0, 0, 0), true; }},
    };
    // Guards the table against a forgotten or doubled entry: 71 - 22 = 49.
    ASSERT_EQ(std::size(slots), 49u);  // 71 slots, 22 of them Solidar's
    Engine engine(320, 200, 32);
    Args args;
    args.bitmap = engine.Screen();
    EXPECT_EQ(engine.UnusedSlotReport(), "");
    int called = 0;
    for (const UnusedSlot &unused : slots) {
        const char *name = Engine::SlotName(unused.slot);
        EXPECT_FALSE(Engine::IsSolidarSlot(unused.slot)) << name;
        EXPECT_TRUE(unused.call(engine, args)) << name << " answered something";
        EXPECT_EQ(engine.SlotCalls(unused.slot), 1) << name;
        ++called;
        int total = 0;
        // Adds up the counters of all slots after each call. The total may grow by just one, so a
        // call that also reaches another slot, or is counted under the wrong number, is noticed at
        // once and by name.
        for (int slot = 0; slot < standin::EngineSlotCount; ++slot) total += engine.SlotCalls(slot);
        EXPECT_EQ(total, called) << name << " is counted under another slot too";
    }
    EXPECT_EQ(args.x, 5);
    EXPECT_EQ(args.y, 6);
    EXPECT_EQ(args.w, 7);
    EXPECT_STREQ(args.text, "text");
    // The position 0 means the report begins with this text: slots in rising order, each with its
    // name, its number and how often it was called.
    EXPECT_EQ(engine.UnusedSlotReport().find("GetEngineVersion (slot 1) x1, GetScreen (slot 3) x1, "), 0u);
}
