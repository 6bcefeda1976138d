// Runs a scene through the stand-in engine and the real plugin: builds the room and its
// characters, makes the scene's script calls as a game script would (noting every call
// the plugin refuses or changes, by its scene key), then plays it frame by frame.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/g3d_object.h"

#include "solidar/scene.h"
#include "stand_in_engine.h"

class SceneRunner {
public:
    // transparent: the room is the sprite transparent colour instead of the scene's.
    SceneRunner(Scene scene, bool transparent);

    // onGameEnd is called with the plugin's message when it ends the game; it must not
    // return. 0 when the scene is set up; else the exit code with the reason in error: 2 for
    // a fault of the scene ("key: what"), 1 for one of the plugin.
    int Start(standin::AbortHandler onGameEnd, void *context, std::string *error);
    // Plays frame (from 0): the save or restore due at it, the Animate calls due at it, then
    // one engine frame.
    void Frame(int frame);
    BITMAP *Screen() const { return engine_.Screen(); }

    const Scene &scene() const { return scene_; }
    const std::vector<std::string> &warnings() const { return warnings_; }
    double pluginSeconds() const { return pluginSeconds_; }  // in the frame events so far

private:
    bool Perform(const ScriptCall &call, void *object, intptr_t *result);
    void Check(const ScriptCall &call, void *object, intptr_t result);
    void CheckFiles(const ScriptCall &call);
    void CheckView(const SceneCharacter &character);
    // What the plugin reads of a model file, or null when it refuses the file.
    const solidar::ModelDescription *Describe(const std::string &path);

    Scene scene_;
    bool transparent_;
    standin::Engine engine_;
    std::vector<void *> objects_;  // per scene character
    standin::SavedGame saved_;
    std::vector<std::string> warnings_;
    std::map<std::string, std::optional<solidar::ModelDescription>> described_;
    double pluginSeconds_ = 0;
};
