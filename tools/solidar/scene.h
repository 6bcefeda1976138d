// A preview scene: the screen, the room, the plugin settings and the characters of a JSON
// scene file, turned into the script calls a game would make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stand_in_engine.h"

constexpr int MaxSceneFrames = 100000;

// One call of a registered script function, as the scene asks for it.
struct ScriptCall {
    enum First { NoFirst, Instance, Object };
    // How the plugin shows that it refused or changed what was asked.
    enum Check {
        NoCheck,
        ResultZero,  // it returns 0: refusal says why
        ReadBack,    // getter returns another value than expected
    };
    std::string key;       // where in the scene, for messages
    std::string function;  // registered name
    First first = NoFirst;
    std::vector<intptr_t> args;  // after the instance or object
    int textArgument = -1;       // index in args that takes text
    std::string text;
    int secondTextArgument = -1;  // and one more, for a call that takes two
    std::string secondText;
    Check check = NoCheck;
    std::string refusal;  // ResultZero
    std::string getter;   // ReadBack, called with the same first argument
    intptr_t expected = 0;
    bool floatValue = false;  // expected and the getter's result are float bits
    int endFrame = -1;        // an animation load: the last frame asked of the file in text
    int startFrame = -1;      // and the first
    // Its first argument is the place the character's last AttachProp gave; not made when
    // that gave none.
    bool heldProp = false;
};

struct SceneCharacter {
    std::string key;
    int id = 0;
    int x = 160;
    int y = 150;
    int loop = 0;
    int viewSlot = 0;                               // ViewSolidar the character shows
    bool hasView[4] = {true, false, false, false};  // engine views to give it
    int animspeed = 4;
    int walkspeed = 3;  // room units a frame
    std::vector<ScriptCall> calls;  // after Create, in order
    std::vector<standin::Point> walk;
    bool animates = false;
    int animateFrame = 0;
    int animateExtra = 0;
    int animateView = 0;  // 1-based engine view
};

struct Scene {
    std::string folder;  // relative paths start here
    int width = 320;
    int height = 200;
    int depth = 32;
    int background[3] = {0, 0, 0};
    std::string backgroundImage;
    // The game keeps 320-wide room coordinates, doubled on a screen wider than 400; else
    // room coordinates are screen pixels.
    bool lowResCoordinates = false;
    int room[2] = {0, 0};      // room size in room coordinates; 0 = what the screen shows
    int viewport[2] = {0, 0};  // the room point at the screen's top-left corner
    int frames = 1;
    // The game is saved just before frame saveFrame and restored just before frame
    // restoreFrame (from 0); -1 = never.
    int saveFrame = -1;
    int restoreFrame = -1;
    std::vector<ScriptCall> settings;
    std::vector<SceneCharacter> characters;
};

ScriptCall MakeScriptCall(const std::string &key, const char *function, ScriptCall::First first,
                          std::vector<intptr_t> args = {});
// A result of 0 means the plugin refused the call, for the reason given.
ScriptCall RefusableCall(ScriptCall call, const std::string &refusal);

// Reads the scene file at path (a regular file; relative paths in it start at its folder).
// false with the reason in error: "key: what" for a value, "not valid JSON at line L,
// column C: what" for the text.
bool ReadSceneFile(const std::string &path, Scene *scene, std::string *error);
