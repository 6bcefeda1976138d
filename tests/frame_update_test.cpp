// The frame update as a game sees it: the real plugin in the stand-in engine, observed
// through sounds, orientation, sprites and view frames.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "camera/camera.h"
#include "state/screen.h"
#include "state/solidar_table.h"
#include "support/model_fixtures.h"
#include "support/plugin_harness.h"

namespace {

using namespace solidar_authoring;

constexpr int eNormal = 0;
constexpr int eIdle = 2;

Ms3dModel SquareModel(int frameCount) { return model_fixtures::AnimatedSquareMs3d(frameCount); }

// A box reaching from the origin toward +z, so that it lies to one side of the anchor when
// the model turns left or right.
Ms3dModel NoseModel() {
    Ms3dModel model;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? 15.0f : -15.0f, corner & 2 ? 15.0f : -15.0f, corner & 4 ? 45.0f : 0.0f};
        model.vertices.push_back(Ms3dVertex{p, -1});
    }
    const uint16_t faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                   {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    Ms3dGroup group;
    group.name = "nose";
    for (const auto &face : faces) {
        Ms3dTriangle triangle;
        for (int k = 0; k < 3; ++k) triangle.vertexIndices[k] = face[k];
        group.triangleIndices.push_back(static_cast<uint16_t>(model.triangles.size()));
        model.triangles.push_back(triangle);
    }
    model.groups.push_back(group);
    return model;
}

// A copy of the sprite a character's view shows now, to compare with a later one.
BITMAP *CopyOfPicture(standin::Engine &engine, int character) {
    const AGSCharacter &ch = engine.Character(character);
    BITMAP *sprite = engine.GetSpriteGraphic(engine.GetViewFrame(ch.view + 1, 0, 0)->pic);
    if (!sprite) return nullptr;
    BITMAP *copy = create_bitmap_ex(bitmap_color_depth(sprite), sprite->w, sprite->h);
    blit(sprite, copy, 0, 0, 0, 0, sprite->w, sprite->h);
    return copy;
}

bool SamePicture(BITMAP *a, BITMAP *b) {
    if (!a || !b || a->w != b->w || a->h != b->h) return false;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (getpixel(a, x, y) != getpixel(b, x, y)) return false;
    return true;
}

// A character of its own normal view made a 3-D character with the model at path.
int AddModelCharacter(PluginHarness &game, const std::string &path) {
    AGSCharacter ch = standin::DefaultCharacter();
    ch.defview = ch.view = game.engine.AddView(8, 2, 0);
    const int number = game.engine.AddCharacter(ch);
    void *obj = game.CallPointer("Solidar::Create^1", number);
    EXPECT_EQ(game.CallInt("Solidar::LoadModel^1", obj, path.c_str()), 1);
    return number;
}

class FrameUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        modelPath = folder.Write("square.ms3d", WriteMs3d(SquareModel(5)));
        // Eight loops of two frames: loops 0-7 and frames 0-1 as the plugin patches them.
        normalView = game.engine.AddView(8, 2, 0);
        hero = game.engine.AddCharacter(standin::DefaultCharacter());
        Hero().defview = normalView;
        Hero().view = normalView;
        game.engine.EnterRoom(1);
    }

    AGSCharacter &Hero() { return game.engine.Character(hero); }

    // Creates the 3-D character with the square model and a five-frame normal
    // animation whose frames k play sound 10 + k.
    void *CreateAnimatedHero() {
        void *obj = game.CallPointer("Solidar::Create^1", hero);
        EXPECT_EQ(game.CallInt("Solidar::LoadModel^1", obj, modelPath.c_str()), 1);
        EXPECT_EQ(game.CallInt("Solidar::LoadDefaultAnimation^4", obj, eNormal, 0, 4,
                               modelPath.c_str()),
                  1);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", obj, eNormal, k, 10 + k), 1);
        return obj;
    }

    // Runs frames and returns, per frame, the sound played in it (0 = none).
    std::vector<int> SoundsOverFrames(int frames) {
        std::vector<int> perFrame;
        for (int i = 0; i < frames; ++i) {
            const size_t before = game.engine.PlayedSounds().size();
            game.engine.RunFrame();
            const auto &played = game.engine.PlayedSounds();
            EXPECT_LE(played.size(), before + 1);
            perFrame.push_back(played.size() > before ? played.back() : 0);
        }
        return perFrame;
    }

    PluginHarness game;
    TempDir folder;
    std::string modelPath;
    int normalView = 0;
    int hero = 0;
};

// Frames with sounds, 1-based: a walk at animation speed 4 poses every fourth update.
std::vector<int> Expect(std::initializer_list<std::pair<int, int>> hits, int frames) {
    std::vector<int> perFrame(frames, 0);
    for (auto [frame, sound] : hits) perFrame[frame - 1] = sound;
    return perFrame;
}

TEST_F(FrameUpdate, WalkingPosesEveryWholeFrameAndWrapsAtTheEnd) {
    CreateAnimatedHero();
    Hero().walkspeed = 1;
    Hero().loop = 2;  // facing the walk's way: no turn first
    game.engine.Walk(hero, {{300, 150}});
    EXPECT_EQ(SoundsOverFrames(25),
              Expect({{1, 10}, {5, 11}, {9, 12}, {13, 13}, {17, 14}, {21, 10}, {25, 11}}, 25));
}

// The engine turns a character on the spot with walking at 1000 and more, its standing
// frame shown: the model stands too, whether the turn faces a point or comes before a walk
// (as the real engine does it, walk 257 after two steps of turning).
TEST_F(FrameUpdate, TurningOnTheSpotShowsTheStandingFrame) {
    CreateAnimatedHero();
    EXPECT_EQ(SoundsOverFrames(1), Expect({{1, 10}}, 1));
    using FaceLocation = void (*)(AGSCharacter *, int32_t, int32_t, int32_t);
    const auto face = reinterpret_cast<FaceLocation>(game.engine.GetScriptFunctionAddress("Character::FaceLocation^3"));
    ASSERT_NE(face, nullptr);
    face(&Hero(), Hero().x, Hero().y - 50, 920);
    ASSERT_GE(Hero().walking, AgsTurningSteps);
    EXPECT_EQ(SoundsOverFrames(24), Expect({}, 24));
    EXPECT_EQ(Hero().loop, 3);
    EXPECT_EQ(Hero().walking, 0);
    for (int16_t walking : {2257, 11257, 1257}) {
        Hero().walking = walking;
        EXPECT_EQ(SoundsOverFrames(6), Expect({}, 6)) << walking;
    }
    Hero().walking = 257;
    EXPECT_EQ(SoundsOverFrames(5), Expect({{4, 11}}, 5));  // the walk goes on from frame 0
}

TEST_F(FrameUpdate, InterpolationReachesTheLastKeyOnlyAsAnEndPoint) {
    void *obj = CreateAnimatedHero();
    game.Call("Solidar::set_Interpolation", obj, 1);
    Hero().walkspeed = 1;
    Hero().loop = 2;  // facing the walk's way: no turn first
    game.engine.Walk(hero, {{300, 150}});
    // At 4.0 the position wraps to 0.0: frame 4 and its sound are never reached.
    EXPECT_EQ(SoundsOverFrames(21), Expect({{1, 10}, {5, 11}, {9, 12}, {13, 13}, {17, 10}, {21, 11}}, 21));
}

TEST_F(FrameUpdate, StandingCharacterStaysOnFrameZeroAndIsNotRedrawn) {
    CreateAnimatedHero();
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    EXPECT_EQ(SoundsOverFrames(12), Expect({{1, 10}}, 12));
    const size_t notified = game.engine.NotifiedSprites().size();
    game.engine.RunFrame();
    game.engine.RunFrame();
    EXPECT_EQ(game.engine.NotifiedSprites().size(), notified);
}

TEST_F(FrameUpdate, PausedGameKeepsTheClockButFollowsTheCharacter) {
    CreateAnimatedHero();
    game.engine.SetPaused(true);
    Hero().walking = 1;  // as if the engine had been walking it when the game paused
    EXPECT_EQ(SoundsOverFrames(8), Expect({}, 8));
    // Drawn once, as a new object; the fixed view has nothing to draw again while paused.
    EXPECT_EQ(game.engine.NotifiedSprites().size(), 1u);
    game.engine.SetPaused(false);
    EXPECT_EQ(SoundsOverFrames(1), Expect({{1, 10}}, 1));
}

TEST_F(FrameUpdate, IdleAnimationEndsAndRestoresIdleTime) {
    void *obj = CreateAnimatedHero();
    const int idleView = game.engine.AddView(8, 1, 0);
    Hero().idleview = idleView;
    Hero().idletime = 1;
    Hero().animspeed = 1;
    EXPECT_EQ(game.CallInt("Solidar::LoadDefaultAnimation^4", obj, eIdle, 0, 2, modelPath.c_str()), 1);
    EXPECT_EQ(game.CallInt("Solidar::DefaultSound^3", obj, eIdle, 0, 30), 1);
    int framesInIdle = 0;
    bool sawIdle = false;
    for (int i = 0; i < 200 && !(sawIdle && Hero().view == normalView); ++i) {
        game.engine.RunFrame();
        if (Hero().view == idleView) {
            sawIdle = true;
            ++framesInIdle;
            EXPECT_EQ(Hero().idletime, 0);  // saved while the 3-D idle animation plays
        }
    }
    ASSERT_TRUE(sawIdle);
    EXPECT_EQ(Hero().view, normalView);
    EXPECT_EQ(Hero().idletime, 1);
    EXPECT_EQ(framesInIdle, 3);  // three frames at speed 1, then the plugin ends it
    EXPECT_EQ(std::count(game.engine.PlayedSounds().begin(), game.engine.PlayedSounds().end(), 30), 1);
}

TEST_F(FrameUpdate, ExtraAnimationPlaysOnceThenUnlocks) {
    void *obj = CreateAnimatedHero();
    const int extraView = game.engine.AddView(8, 1, 0);
    Hero().animspeed = 1;
    EXPECT_EQ(game.CallInt("Solidar::LoadExtraAnimation^4", obj, 0, 0, 2, modelPath.c_str()), 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(game.CallInt("Solidar::ExtraSound^3", obj, 0, k, 40 + k), 1);
    game.Call("Solidar::ExtraView^1", obj, extraView + 1);
    // Leave the clock past the extra animation's end: it must still play from its start.
    for (int i = 0; i < 4; ++i) game.engine.RunFrame();
    EXPECT_EQ(game.CallInt("Solidar::Animate^1", obj, 0), 1);
    EXPECT_EQ(Hero().view, extraView);
    // Frames 0 to 2 once; the unlock returns the normal view, which starts at frame 0.
    EXPECT_EQ(SoundsOverFrames(5), (std::vector<int>{40, 41, 42, 10, 0}));
    EXPECT_EQ(Hero().view, normalView);
}

TEST_F(FrameUpdate, LoopTurnsTheModelToItsHeading) {
    void *obj = CreateAnimatedHero();
    const float headings[] = {0, -90, 90, 180, 45, 135, -45, -135};
    for (int loop = 0; loop < 8; ++loop) {
        Hero().loop = static_cast<int16_t>(loop);
        game.engine.RunFrame();
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationY", obj), headings[loop], 1e-4) << loop;
    }
    // A loop outside the eight directions keeps the heading it had.
    for (int16_t loop : {8, 9, -1}) {
        game.Call("Solidar::set_OrientationY", obj, 30.0f);
        Hero().loop = loop;
        game.engine.RunFrame();
        EXPECT_NEAR(game.CallFloat("Solidar::get_OrientationY", obj), 30.0f, 1e-4) << loop;
    }
}

// Headings as the loops give them: 0 faces the viewer, 90 right, 180 away, 270 (-90) left.
// The hero stands at (160, 150) below the horizon (row 100 of the default camera); on the
// floor a point in the same row lies straight to its side and one in the same column
// straight ahead or behind, so those targets give exact quarter turns.
TEST_F(FrameUpdate, FacingAPointTurnsTheModelTowardIt) {
    void *obj = CreateAnimatedHero();
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    game.engine.RunFrame();
    const struct {
        standin::Point target;
        float least, most;  // degrees, within 0 to 360
    } cases[] = {
        {{250, 150}, 90, 90},    {{40, 150}, 270, 270},  {{160, 190}, 0, 0},      {{160, 120}, 180, 180},
        {{213, 171}, 0, 90},     {{300, 130}, 90, 180},  {{97, 133}, 180, 270},   {{20, 190}, 270, 360},
        {{160, 50}, 180, 180},   // above the horizon: far beyond everything, so away
    };
    auto heading = [&] {
        const float degrees = std::fmod(game.CallFloat("Solidar::get_OrientationY", obj) + 360.0f, 360.0f);
        return degrees > 359.999f ? degrees - 360.0f : degrees;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.x << ", " << c.target.y);
        ASSERT_EQ(game.CallInt("Solidar::FaceLocation^3", obj, c.target.x, c.target.y, 920), 1);
        game.engine.RunFrame();
        const float h = heading();
        if (c.least == c.most) {
            EXPECT_NEAR(h, c.least, 1e-3f);
        } else {
            EXPECT_GT(h, c.least + 1);
            EXPECT_LT(h, c.most - 1);
        }
    }
    // Mirrored about the hero's column, a target gives the mirrored heading.
    for (int dx : {30, 77, 140}) {
        for (int y : {110, 150, 180}) {
            game.Call("Solidar::FaceLocation^3", obj, 160 + dx, y, 920);
            game.engine.RunFrame();
            const float right = heading();
            game.Call("Solidar::FaceLocation^3", obj, 160 - dx, y, 920);
            game.engine.RunFrame();
            EXPECT_NEAR(heading(), 360 - right, 1e-3f) << dx << ", " << y;
        }
    }
}

// In a scrolled room the point is faced where the engine shows it: the hero at room
// (460, 250) with the view scrolled to (300, 100) stands at screen (160, 150), and points
// level with it or straight below turn it as they do in a room that does not scroll.
TEST_F(FrameUpdate, FacingInAScrolledRoomFacesThePointOnTheScreen) {
    void *obj = CreateAnimatedHero();
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    game.engine.SetRoomSize(800, 400);
    game.engine.SetViewport(300, 100);
    Hero().x = 460;
    Hero().y = 250;
    game.engine.RunFrame();
    const struct {
        standin::Point target;
        float heading;
    } cases[] = {{{550, 250}, 90}, {{340, 250}, -90}, {{460, 290}, 0}, {{460, 220}, 180}};
    for (const auto &c : cases) {
        ASSERT_EQ(game.CallInt("Solidar::FaceLocation^3", obj, c.target.x, c.target.y, 919), 1);
        game.engine.RunFrame();
        const float heading = game.CallFloat("Solidar::get_OrientationY", obj);
        EXPECT_NEAR(std::remainder(heading - c.heading, 360.0f), 0.0f, 1e-3) << c.target.x << ", " << c.target.y;
    }
}

// The engine turns a character that faces a point without blocking through the loops
// between, a step every few frames; the model faces the point at the end, as after a
// blocking call. What the game does next still turns it to the loop: a loop of its own,
// or a walk (here one that keeps the loop the turn left).
TEST_F(FrameUpdate, FacingWithoutBlockingEndsFacingThePoint) {
    void *obj = CreateAnimatedHero();
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    game.engine.RunFrame();
    auto heading = [&] { return game.CallFloat("Solidar::get_OrientationY", obj); };
    // From facing the viewer; the points lie right, right and nearer, up-left and behind.
    const standin::Point targets[] = {{250, 150}, {250, 175}, {60, 60}, {170, 40}};
    for (const standin::Point &target : targets) {
        SCOPED_TRACE(testing::Message() << target.x << ", " << target.y);
        float blocked = 0;
        for (int blocking : {919, 920}) {
            Hero().loop = 0;
            game.engine.RunFrame();
            ASSERT_EQ(heading(), 0.0f) << "a loop of the game's own turns the model to it";
            ASSERT_EQ(game.CallInt("Solidar::FaceLocation^3", obj, target.x, target.y, blocking), 1);
            for (int frame = 0; frame < 20; ++frame) game.engine.RunFrame();
            ASSERT_NE(Hero().loop, 0) << "the engine turned the character";
            if (blocking == 919) blocked = heading();
        }
        EXPECT_NEAR(std::remainder(heading() - blocked, 360.0f), 0.0f, 1e-4);
    }
    const int16_t loop = Hero().loop;
    const float loopHeading = loop == 3 ? 180.0f : 135.0f;  // up, or up-right
    ASSERT_GT(std::fabs(heading() - loopHeading), 1.0f);
    game.engine.Walk(hero, {{Hero().x + 20, Hero().y - 60}, {Hero().x + 20, Hero().y - 80}});
    game.engine.RunFrame();
    game.engine.RunFrame();
    ASSERT_EQ(Hero().loop, loop);
    EXPECT_NEAR(std::remainder(heading() - loopHeading, 360.0f), 0.0f, 1e-4);
}

// The engine may keep showing its old picture of a sprite number handed out again (it did
// after a room change), so a render that outgrows its sprite, or the first in a room, shows
// its picture under a new number, never under the one before.
TEST_F(FrameUpdate, EveryGrowingRenderShowsANewSpriteNumberAndFreesTheOld) {
    void *obj = CreateAnimatedHero();
    for (int i = 0; i < 4; ++i) {
        game.Call("Solidar::set_Scale", obj, 1.0f + i);
        game.engine.RunFrame();
        if (i == 1) game.engine.EnterRoom(1);
    }
    const std::vector<int32_t> &shown = game.engine.NotifiedSprites();
    ASSERT_GE(shown.size(), 4u);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << "render " << i;
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 1);
    EXPECT_EQ(game.engine.GetViewFrame(Hero().view + 1, 0, 0)->pic, shown.back());
}

// A picture that still fits its sprite with little to spare is redrawn in it under the
// same number, the engine told; one smaller by more, or larger, gets a sprite of its own
// size. Either way the screen shows what a sprite made for the picture shows.
TEST_F(FrameUpdate, PictureThatFitsIsRedrawnInItsSpriteAndLooksTheSame) {
    struct Case {
        float scale;
        bool sameSprite;
    };
    const Case cases[] = {{2.0f, true}, {1.85f, true}, {1.2f, false}, {2.3f, false}};
    void *obj = CreateAnimatedHero();
    BITMAP *screen = game.engine.Screen();
    for (const Case &c : cases) {
        game.Call("Solidar::set_Scale", obj, 2.0f);
        game.engine.EnterRoom(1);
        game.engine.RunFrame();
        const int first = game.engine.GetViewFrame(Hero().view + 1, 0, 0)->pic;
        game.Call("Solidar::set_Scale", obj, c.scale);
        game.engine.RunFrame();
        const int shown = game.engine.GetViewFrame(Hero().view + 1, 0, 0)->pic;
        EXPECT_EQ(shown == first, c.sameSprite) << "scale " << c.scale;
        EXPECT_EQ(game.engine.NotifiedSprites().back(), shown);
        EXPECT_EQ(game.engine.DynamicSpriteCount(), 1);
        BITMAP *redrawn = create_bitmap_ex(bitmap_color_depth(screen), screen->w, screen->h);
        blit(screen, redrawn, 0, 0, 0, 0, screen->w, screen->h);
        // The same picture in a sprite made for it: the first render after a room entry.
        game.engine.EnterRoom(1);
        game.Call("Solidar::set_Scale", obj, c.scale);
        game.engine.RunFrame();
        EXPECT_NE(game.engine.GetViewFrame(Hero().view + 1, 0, 0)->pic, shown);
        EXPECT_TRUE(SamePicture(redrawn, screen)) << "scale " << c.scale;
        destroy_bitmap(redrawn);
    }
}

// Every frame of every loop each view has, mirrored ones drawn as they are (the model
// turns to the loop itself), whatever the flags; the engine is asked about each view once.
TEST_F(FrameUpdate, EveryFrameOfEveryLoopPointsAtTheSprite) {
    void *obj = CreateAnimatedHero();
    const int walkView = game.engine.AddView(8, 4, 0);
    AGSViewFrame mirrored = {};
    mirrored.flags = AGSVF_MIRRORED | 4;
    const int talkView = game.engine.AddView({{AGSViewFrame{}, mirrored}, {mirrored}, {}, {mirrored, mirrored, mirrored}});
    const int thinkView = game.engine.AddView(2, 1, 0);
    const int extraView = game.engine.AddView(1, 6, 0);
    Hero().defview = Hero().view = walkView;
    Hero().talkview = talkView;
    Hero().thinkview = thinkView;
    Hero().idleview = walkView;  // one view in two roles is patched once
    Hero().flags |= CHF_NODIAGONAL;
    game.Call("Solidar::ExtraView^1", obj, extraView + 1);
    const int queriesBefore = game.engine.ViewCountQueries();
    for (int i = 0; i < 3; ++i) {
        game.Call("Solidar::set_Scale", obj, 1.0f + i);
        game.engine.RunFrame();
    }
    const int sprite = game.engine.GetViewFrame(walkView + 1, 0, 0)->pic;
    ASSERT_TRUE(game.engine.IsDynamicSprite(sprite));
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 1);
    int frames = 0;
    const std::pair<int, int> viewLoops[] = {{walkView, 8}, {talkView, 4}, {thinkView, 2}, {extraView, 1}};
    for (auto [view, loops] : viewLoops) {
        for (int loop = 0; loop < loops; ++loop) {
            for (int frame = 0; AGSViewFrame *record = game.engine.GetViewFrame(view + 1, loop, frame); ++frame) {
                EXPECT_EQ(record->pic, sprite) << view << " " << loop << " " << frame;
                EXPECT_EQ(record->flags, view == talkView && (loop != 0 || frame == 1) ? 4 : 0);
                ++frames;
            }
        }
    }
    EXPECT_EQ(frames, 32 + 6 + 2 + 6);
    EXPECT_EQ(game.engine.GetViewFrame(normalView + 1, 0, 0)->pic, 0);  // no longer one of its views
    // One loop count and the frame counts of each loop, per view, for all three renders.
    EXPECT_EQ(game.engine.ViewCountQueries() - queriesBefore, (1 + 8) + (1 + 4) + (1 + 2) + (1 + 1));
}

// Camera mode in a room larger than the screen: a character at room (420, 250) with the
// view scrolled to (300, 100) stands at screen (120, 150) and is drawn there, as it would
// be standing at (120, 150) of a room that does not scroll; when the view scrolls on, the
// model is placed again where the character now is on the screen.
TEST_F(FrameUpdate, ScrolledCharacterIsDrawnAtItsPlaceOnTheScreen) {
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    void *obj = CreateAnimatedHero();
    game.Call("Solidar::set_Scale", obj, 0.5f);
    game.engine.SetRoomSize(800, 400);
    // A copy of the sprite shown for the hero at a room point with the view scrolled so.
    auto pictureAt = [&](standin::Point at, standin::Point viewport) {
        game.engine.SetViewport(viewport.x, viewport.y);
        Hero().x = at.x;
        Hero().y = at.y;
        game.engine.RunFrame();
        return CopyOfPicture(game.engine, hero);
    };
    BITMAP *near = pictureAt({120, 150}, {0, 0});
    BITMAP *far = pictureAt({120, 130}, {0, 0});
    EXPECT_FALSE(SamePicture(near, far));  // farther up the screen is farther away

    BITMAP *scrolled = pictureAt({420, 250}, {300, 100});
    EXPECT_LT(CountPixels(scrolled, ColourOf(scrolled, 255, 0, 255)), scrolled->w * scrolled->h);
    EXPECT_TRUE(SamePicture(scrolled, near));
    BITMAP *composed = game.engine.Screen();
    EXPECT_NE(getpixel(composed, 120, 150 - 3), getpixel(composed, 5, 5));  // the model above its feet

    game.engine.SetViewport(300, 120);  // the character stands still, the view moves
    game.engine.RunFrame();
    BITMAP *sprite = game.engine.GetSpriteGraphic(game.engine.GetViewFrame(normalView + 1, 0, 0)->pic);
    EXPECT_TRUE(SamePicture(sprite, far));
    for (BITMAP *bitmap : {near, far, scrolled}) destroy_bitmap(bitmap);
}

// The engine cycles frames 1 to 3 of a four-frame walking loop (0 when it stops), and
// every frame of a four-frame talking loop: each one shows the model.
TEST_F(FrameUpdate, WalkAndTalkLoopsOfFourFramesShowTheModelInEveryFrame) {
    CreateAnimatedHero();
    const int flat = game.engine.AddSprite(FilledBitmap(32, 8, 8, 0, 255, 0));
    const int walkView = game.engine.AddView(8, 4, flat);
    const int talkView = game.engine.AddView(4, 4, flat);
    Hero().defview = Hero().view = walkView;
    Hero().talkview = talkView;
    Hero().walkspeed = 1;
    game.engine.Walk(hero, {{220, 150}});
    std::vector<std::pair<int, int>> framesSeen;  // (view, frame)
    for (int i = 0; i < 60 + 20; ++i) {
        if (i == 60) game.engine.Talk(hero, 20);
        game.engine.RunFrame();
        const AGSViewFrame *shown = game.engine.GetViewFrame(Hero().view + 1, Hero().loop, Hero().frame);
        ASSERT_TRUE(game.engine.IsDynamicSprite(shown->pic)) << "view " << Hero().view << " frame " << Hero().frame;
        EXPECT_EQ(CountPixels(game.engine.Screen(), ColourOf(game.engine.Screen(), 0, 255, 0)), 0);
        const std::pair<int, int> seen{Hero().view, Hero().frame};
        if (std::find(framesSeen.begin(), framesSeen.end(), seen) == framesSeen.end()) framesSeen.push_back(seen);
    }
    std::sort(framesSeen.begin(), framesSeen.end());
    EXPECT_EQ(framesSeen, (std::vector<std::pair<int, int>>{
                              {walkView, 0}, {walkView, 1}, {walkView, 2}, {walkView, 3},
                              {talkView, 0}, {talkView, 1}, {talkView, 2}, {talkView, 3}}));
}

// With interpolation the extra animation ends on its last keyframe exactly, posed in the
// last frame before the view unlocks, whether the clock's sums of 1 / animspeed land a
// little past it (5) or a little short of it (6).
TEST_F(FrameUpdate, InterpolatedExtraAnimationEndsExactlyOnItsLastKeyframe) {
    for (int animspeed : {5, 6}) {
        SCOPED_TRACE(animspeed);
        void *obj = CreateAnimatedHero();
        const solidar::Solidar &inside = *static_cast<solidar::SolidarHandle *>(obj)->object;
        const int extraView = game.engine.AddView(8, 1, 0);
        game.Call("Solidar::set_Interpolation", obj, 1);
        game.Call("Solidar::DeleteExtraAnimation^1", obj, 0);
        ASSERT_EQ(game.CallInt("Solidar::LoadExtraAnimation^4", obj, 0, 0, 2, modelPath.c_str()), 1);
        game.Call("Solidar::ExtraView^1", obj, extraView + 1);
        Hero().animspeed = static_cast<int16_t>(animspeed);
        ASSERT_EQ(game.CallInt("Solidar::Animate^1", obj, 0), 1);
        float lastPosed = -1;
        for (int frame = 0; frame < 40 && Hero().view == extraView; ++frame) {
            game.engine.RunFrame();
            if (Hero().view == extraView) lastPosed = inside.lastFramePosition;
        }
        EXPECT_EQ(Hero().view, normalView);
        EXPECT_EQ(FloatToScriptBits(lastPosed), FloatToScriptBits(2.0f));
    }
}

// Loop 1 (left) drawn as the mirror of loop 2, as games make it: the model turns left on
// its own, and the engine draws the sprite as it is.
TEST_F(FrameUpdate, MirroredLoopIsDrawnUnmirrored) {
    const std::string nose = folder.File("nose.ms3d");
    ASSERT_TRUE(WriteFile(nose, WriteMs3d(NoseModel())));
    void *obj = game.CallPointer("Solidar::Create^1", hero);
    ASSERT_EQ(game.CallInt("Solidar::LoadModel^1", obj, nose.c_str()), 1);
    game.Call("SolidarPlugin::set_DrawBackFaces", 0, 1);
    AGSViewFrame mirrored = {};
    mirrored.flags = AGSVF_MIRRORED;
    std::vector<std::vector<AGSViewFrame>> loops(8, std::vector<AGSViewFrame>(3, AGSViewFrame{}));
    loops[1].assign(3, mirrored);
    const int walkView = game.engine.AddView(loops);
    Hero().defview = Hero().view = walkView;
    Hero().loop = 1;  // facing the walk's way: no turn first
    game.engine.Walk(hero, {{20, 150}});
    for (int i = 0; i < 5; ++i) game.engine.RunFrame();
    ASSERT_EQ(Hero().loop, 1);
    const AGSViewFrame *shown = game.engine.GetViewFrame(walkView + 1, Hero().loop, Hero().frame);
    EXPECT_EQ(shown->flags, 0);
    BITMAP *sprite = game.engine.GetSpriteGraphic(shown->pic);
    ASSERT_NE(sprite, nullptr);
    BITMAP *composed = game.engine.Screen();
    const int left = Hero().x - sprite->w / 2, top = Hero().y + Hero().pic_yoffs - sprite->h;
    int opaque = 0, differing = 0;
    for (int y = 0; y < sprite->h; ++y) {
        for (int x = 0; x < sprite->w; ++x) {
            const int pixel = getpixel(sprite, x, y);
            if (pixel == ColourOf(sprite, 255, 0, 255)) continue;
            ++opaque;
            differing += getpixel(composed, left + x, top + y) != pixel;
        }
    }
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(differing, 0);
}

// Interpolation on: the single frame is shown at one update, then the normal animation
// takes over with its own first frame; the view is unlocked once.
TEST_F(FrameUpdate, OneFrameExtraAnimationIsShownOnceThenTheNormalSlot) {
    void *obj = CreateAnimatedHero();
    const int extraView = game.engine.AddView(8, 1, 0);
    game.Call("Solidar::set_Interpolation", obj, 1);
    ASSERT_EQ(game.CallInt("Solidar::LoadExtraAnimation^4", obj, 0, 2, 2, modelPath.c_str()), 1);
    ASSERT_EQ(game.CallInt("Solidar::ExtraSound^3", obj, 0, 0, 40), 1);
    game.Call("Solidar::ExtraView^1", obj, extraView + 1);
    game.engine.RunFrame();
    ASSERT_EQ(game.CallInt("Solidar::Animate^1", obj, 0), 1);
    EXPECT_EQ(SoundsOverFrames(4), (std::vector<int>{40, 10, 0, 0}));
    EXPECT_EQ(Hero().view, normalView);
    EXPECT_EQ(static_cast<solidar::SolidarHandle *>(obj)->object->currentSlot, 0);
    EXPECT_EQ(game.engine.ViewUnlocks(), 1);
}

// Animate with the extra view being the one the character stands in: no view change for
// the plugin to see, and the extra animation plays all the same, once.
TEST_F(FrameUpdate, ExtraViewEqualToTheShownViewPlaysTheExtraAnimation) {
    void *obj = CreateAnimatedHero();
    Hero().animspeed = 1;
    ASSERT_EQ(game.CallInt("Solidar::LoadExtraAnimation^4", obj, 0, 0, 2, modelPath.c_str()), 1);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(game.CallInt("Solidar::ExtraSound^3", obj, 0, k, 40 + k), 1);
    game.Call("Solidar::ExtraView^1", obj, normalView + 1);
    game.engine.RunFrame();
    ASSERT_EQ(game.CallInt("Solidar::Animate^1", obj, 0), 1);
    EXPECT_EQ(SoundsOverFrames(6), (std::vector<int>{40, 41, 42, 10, 0, 0}));
    EXPECT_EQ(static_cast<solidar::SolidarHandle *>(obj)->object->currentSlot, 0);
    EXPECT_EQ(game.engine.ViewUnlocks(), 1);
}

// Nothing that changes the fixed view's picture: one render in 100 frames, even when the
// script moves the character; the engine shows the same sprite where the character is.
TEST_F(FrameUpdate, StandingCharacterInTheFixedViewIsRenderedOnce) {
    CreateAnimatedHero();
    game.engine.RunFrame();
    const int sprite = game.engine.GetViewFrame(normalView + 1, 0, 0)->pic;
    BITMAP *copy = CopyOfPicture(game.engine, hero);
    ASSERT_NE(copy, nullptr);
    for (int i = 0; i < 99; ++i) {
        if (i == 50) Hero().x += 40;
        game.engine.RunFrame();
    }
    EXPECT_EQ(game.engine.NotifiedSprites().size(), 1u);
    EXPECT_EQ(game.engine.GetViewFrame(normalView + 1, 0, 0)->pic, sprite);
    BITMAP *last = game.engine.GetSpriteGraphic(sprite);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(SamePicture(copy, last));
    const int row = last->h - Hero().pic_yoffs - 10;  // ten rows above the anchor
    EXPECT_NE(getpixel(last, last->w / 2, row), ColourOf(last, 255, 0, 255));
    EXPECT_EQ(getpixel(game.engine.Screen(), Hero().x, Hero().y - 10), getpixel(last, last->w / 2, row));
    destroy_bitmap(copy);
}

// Two characters drawn at the same place in the fixed view: the second is drawn exactly
// like the first, so the first left neither pixels nor depths behind.
TEST_F(FrameUpdate, EachCharacterStartsFromCleanTargets) {
    for (int outline : {0, 3}) {
        SCOPED_TRACE(outline);
        game.Call("SolidarPlugin::set_Outline", 0, outline);
        void *first = CreateAnimatedHero();
        const int otherView = game.engine.AddView(8, 2, 0);
        AGSCharacter other = standin::DefaultCharacter();
        other.defview = otherView;
        other.view = otherView;
        const int second = game.engine.AddCharacter(other);
        void *obj = game.CallPointer("Solidar::Create^1", second);
        game.Call("Solidar::LoadModel^1", obj, modelPath.c_str());
        game.Call("Solidar::SetOrientation^3", first, 0.0f, 30.0f, 0.0f);
        game.Call("Solidar::SetOrientation^3", obj, 0.0f, 30.0f, 0.0f);
        game.engine.RunFrame();
        BITMAP *a = game.engine.GetSpriteGraphic(game.engine.GetViewFrame(normalView + 1, 0, 0)->pic);
        BITMAP *b = game.engine.GetSpriteGraphic(game.engine.GetViewFrame(otherView + 1, 0, 0)->pic);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->w, b->w);
        ASSERT_EQ(a->h, b->h);
        const int magenta = ColourOf(a, 255, 0, 255);
        EXPECT_LT(CountPixels(a, magenta), a->w * a->h);
        int differing = 0;
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x) differing += getpixel(a, x, y) != getpixel(b, x, y);
        EXPECT_EQ(differing, 0);
        game.Call("Solidar::Delete", obj);
        game.Call("Solidar::Delete", first);
    }
}

TEST_F(FrameUpdate, HugeOutlineIsBoundedByTheScreen) {
    CreateAnimatedHero();
    game.Call("SolidarPlugin::set_Outline", 0, 2000000000);
    game.engine.RunFrame();
    EXPECT_EQ(game.CallInt("SolidarPlugin::get_Outline", 0), 2000000000);
    BITMAP *sprite = game.engine.GetSpriteGraphic(game.engine.GetViewFrame(normalView + 1, 0, 0)->pic);
    ASSERT_NE(sprite, nullptr);
    // The rectangle grows by at most the screen width on each side.
    EXPECT_LE(sprite->w, 2 * (320 + 320) + 2);
    EXPECT_LE(sprite->h, 200 + 2 * 320);
    EXPECT_GT(CountPixels(sprite, 0), 0);  // the outline is drawn
}

TEST_F(FrameUpdate, NothingDrawnShowsNothing) {
    game.CallPointer("Solidar::Create^1", hero);  // no model loaded
    game.engine.RunFrame();
    const int sprite = game.engine.GetViewFrame(normalView + 1, 0, 0)->pic;
    ASSERT_NE(sprite, 0);
    BITMAP *bitmap = game.engine.GetSpriteGraphic(sprite);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(CountPixels(bitmap, ColourOf(bitmap, 255, 0, 255)), bitmap->w * bitmap->h);
    EXPECT_EQ(game.CallPointer("SolidarPlugin::GetSolidarAt^2", 0, 160, 100), nullptr);
}

TEST_F(FrameUpdate, AnimatingInTheNormalViewPlaysTheAnimation) {
    CreateAnimatedHero();
    game.engine.Animate(hero, 0, 1000, true);  // animating, not walking, in the normal view
    EXPECT_EQ(SoundsOverFrames(9), Expect({{1, 10}, {5, 11}, {9, 12}}, 9));
}

TEST_F(FrameUpdate, CharactersOutsideTheRoomOrSwitchedOffAreLeftAlone) {
    CreateAnimatedHero();
    Hero().walking = 1;
    for (auto away : {+[](AGSCharacter &c) { c.room = 2; }, +[](AGSCharacter &c) { c.on = 0; }}) {
        away(Hero());
        EXPECT_EQ(SoundsOverFrames(6), Expect({}, 6));
        EXPECT_EQ(game.engine.DynamicSpriteCount(), 0);
        Hero().room = 1;
        Hero().on = 1;
    }
    EXPECT_EQ(SoundsOverFrames(1), Expect({{1, 10}}, 1)) << "the clock did not run while away";
}

// In camera mode a standing character is drawn once; entering a room draws it again
// (the room's background and camera may have changed under it).
TEST_F(FrameUpdate, RoomEntryInCameraModeRedrawsEveryCharacter) {
    CreateAnimatedHero();
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    for (int i = 0; i < 3; ++i) game.engine.RunFrame();
    const size_t drawn = game.engine.NotifiedSprites().size();
    game.engine.RunFrame();
    ASSERT_EQ(game.engine.NotifiedSprites().size(), drawn);
    game.engine.EnterRoom(1);
    game.engine.RunFrame();
    EXPECT_EQ(game.engine.NotifiedSprites().size(), drawn + 1);
}

// A script may give the bool any true value: each one shows the character through the
// camera as true (1) does.
TEST_F(FrameUpdate, EveryTrueCameraValueDrawsAsTrueDoes) {
    CreateAnimatedHero();
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    game.engine.RunFrame();
    BITMAP *camera = CopyOfPicture(game.engine, hero);
    ASSERT_LT(CountPixels(camera, ColourOf(camera, 255, 0, 255)), camera->w * camera->h);
    for (int value : {2, -1, 257}) {
        game.Call("SolidarPlugin::set_Camera", 0, 0);
        game.engine.RunFrame();
        EXPECT_EQ(game.CallInt("SolidarPlugin::set_Camera", 0, value), 1);
        EXPECT_EQ(game.CallInt("SolidarPlugin::get_Camera", 0), 1);
        game.engine.RunFrame();
        BITMAP *shown = CopyOfPicture(game.engine, hero);
        EXPECT_TRUE(SamePicture(shown, camera)) << value;
        destroy_bitmap(shown);
    }
    destroy_bitmap(camera);
}

// The picture reaches below the anchor row by the picture offset, which the character
// carries in every frame, also in frames that draw nothing new (the engine's UnlockView
// clears it).
TEST_F(FrameUpdate, PictureOffsetReachesTheCharacterInEveryFrame) {
    void *obj = CreateAnimatedHero();
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    for (int i = 0; i < 3; ++i) game.engine.RunFrame();
    const int32_t offset = static_cast<solidar::SolidarHandle *>(obj)->object->pictureYOffset;
    ASSERT_GT(offset, 0) << "the square reaches below the floor point";
    EXPECT_EQ(Hero().pic_yoffs, offset);
    const size_t drawn = game.engine.NotifiedSprites().size();
    Hero().pic_yoffs = 0;
    game.engine.RunFrame();
    ASSERT_EQ(game.engine.NotifiedSprites().size(), drawn) << "not drawn again";
    EXPECT_EQ(Hero().pic_yoffs, offset);
}

// Script values at the ends of their ranges: under the sanitizers any overflow or
// out-of-range cast would end this test.
TEST_F(FrameUpdate, ExtremeScriptValuesAreHarmless) {
    void *obj = CreateAnimatedHero();
    game.Call("Solidar::ExtraView^1", obj, INT32_MIN);  // the view frames of view INT32_MAX
    game.engine.RunFrame();
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    for (int32_t v : {INT32_MIN, INT32_MAX, 1 << 30}) {
        game.Call("Solidar::FaceLocation^3", obj, v, v, 920);
        game.engine.RunFrame();
    }
    for (int32_t x : {1100000000, -1100000000}) {
        Hero().x = x;
        game.engine.RunFrame();
        BITMAP *sprite = game.engine.GetSpriteGraphic(game.engine.GetViewFrame(normalView + 1, 0, 0)->pic);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(CountPixels(sprite, ColourOf(sprite, 255, 0, 255)), sprite->w * sprite->h) << x;
    }
}

TEST(FrameUpdateAt640, FacingFarPointsAtResolutionFactorTwoIsHarmless) {
    PluginHarness game(Screen{640, 400, 32});
    game.engine.SetLowResolutionCoordinates(true);
    AGSCharacter hero = standin::DefaultCharacter();
    hero.defview = game.engine.AddView(8, 2, 0);
    hero.view = hero.defview;
    const int number = game.engine.AddCharacter(hero);
    game.engine.EnterRoom(1);
    void *obj = game.CallPointer("Solidar::Create^1", number);
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    for (int32_t v : {(1 << 30) + 5, -(1 << 30) - 5, INT32_MAX}) {
        EXPECT_EQ(game.CallInt("Solidar::FaceLocation^3", obj, v, 300, 920), 1);
        game.engine.RunFrame();
        EXPECT_EQ(game.CallInt("Solidar::FaceLocation^3", obj, 300, v, 920), 1);
        game.engine.RunFrame();
    }
}

TEST_F(FrameUpdate, ZeroAnimationSpeedStandsStill) {
    CreateAnimatedHero();
    Hero().animspeed = 0;
    Hero().walking = 1;
    EXPECT_EQ(SoundsOverFrames(6), Expect({{1, 10}}, 6));
}

// Height, tilt and field of view set with the camera off wait for camera mode: the fixed
// view draws the model as before.
TEST_F(FrameUpdate, CameraValuesWithTheCameraOffLeaveTheFixedViewAsItWas) {
    CreateAnimatedHero();
    game.engine.RunFrame();
    BITMAP *before = CopyOfPicture(game.engine, hero);
    const size_t renders = game.engine.NotifiedSprites().size();
    game.Call("SolidarPlugin::set_CameraHeight", 0, 50.0f);
    game.Call("SolidarPlugin::set_CameraRotation", 0, 30.0f);
    game.Call("SolidarPlugin::set_CameraFov", 0, 60.0f);
    game.engine.RunFrame();
    EXPECT_GT(game.engine.NotifiedSprites().size(), renders);  // drawn again, the same
    BITMAP *after = CopyOfPicture(game.engine, hero);
    EXPECT_TRUE(SamePicture(before, after));
    destroy_bitmap(before);
    destroy_bitmap(after);
}

// A standing character is placed again on the new floor when the camera changes: it looks
// as a character that was first placed under the new camera does.
TEST_F(FrameUpdate, TiltChangedAfterPlacingMovesTheStandingCharacter) {
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    CreateAnimatedHero();
    game.engine.RunFrame();
    BITMAP *untilted = CopyOfPicture(game.engine, hero);
    game.Call("SolidarPlugin::set_CameraRotation", 0, 20.0f);
    const int other = AddModelCharacter(game, modelPath);
    void *late = game.CallPointer("Solidar::Create^1", other);
    ASSERT_EQ(game.CallInt("Solidar::LoadDefaultAnimation^4", late, eNormal, 0, 4, modelPath.c_str()), 1);
    game.engine.RunFrame();
    BITMAP *tilted = CopyOfPicture(game.engine, hero);
    BITMAP *placedLate = CopyOfPicture(game.engine, other);
    EXPECT_FALSE(SamePicture(untilted, tilted));
    EXPECT_TRUE(SamePicture(tilted, placedLate));
    EXPECT_EQ(Hero().pic_yoffs, game.engine.Character(other).pic_yoffs);
    for (BITMAP *bitmap : {untilted, tilted, placedLate}) destroy_bitmap(bitmap);
}

// A camera turned on before the first room entry is built for the screen at the entry: the
// picture is the one a camera built afterwards gives.
TEST(FrameUpdateCameraBeforeRoomEntry, IsBuiltForTheScreenAtTheFirstEntry) {
    PluginHarness game(Screen{640, 400, 32});
    TempDir dir;
    const std::string model = dir.File("square.ms3d");
    ASSERT_TRUE(model_fixtures::WriteSquareModel(model, 20));
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    const int number = AddModelCharacter(game, model);
    game.engine.Character(number).x = 320;  // below the middle of the screen, on the floor
    game.engine.Character(number).y = 300;
    game.engine.EnterRoom(1);
    game.engine.RunFrame();
    BITMAP *early = CopyOfPicture(game.engine, number);
    game.Call("SolidarPlugin::set_Camera", 0, 0);
    game.Call("SolidarPlugin::set_Camera", 0, 1);
    game.engine.RunFrame();
    BITMAP *rebuilt = CopyOfPicture(game.engine, number);
    EXPECT_TRUE(SamePicture(early, rebuilt));
    destroy_bitmap(early);
    destroy_bitmap(rebuilt);
}

TEST(FrameUpdateBeforeRoomEntry, DrawsNothingAndDoesNotCrash) {
    PluginHarness game;
    AGSCharacter hero = standin::DefaultCharacter();
    hero.room = game.engine.GetCurrentRoom();  // no room entered yet
    hero.defview = game.engine.AddView(8, 2, 0);
    hero.view = hero.defview;
    const int number = game.engine.AddCharacter(hero);
    ASSERT_NE(game.CallPointer("Solidar::Create^1", number), nullptr);
    game.engine.RunFrame();
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 0);
    game.engine.EnterRoom(hero.room);
    game.engine.RunFrame();
    EXPECT_EQ(game.engine.DynamicSpriteCount(), 1);
}

}  // namespace
