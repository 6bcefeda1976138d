// What a game developer needs to size and check a loaded model: its extent, how tall the
// fixed view and the default camera draw it at scale 1, which side faces the viewer, and
// what will go wrong (textures not found, vertices no joint moves, an animation file whose
// skeleton does not fit).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "model/g3d_object.h"

// "bounds", "fixedView", "camera" and "faces" of a model as loaded (bind pose).
nlohmann::json MeasureModel(const solidar::G3DObject &model);

// Warnings about the textures a model file names and the plugin did not load.
nlohmann::json TextureWarnings(const solidar::ModelDescription &description);

// Warnings about the model and its textures; measured is MeasureModel's result.
nlohmann::json ModelWarnings(const solidar::G3DObject &model, const solidar::ModelDescription &description,
                             const nlohmann::json &measured);

// Warnings about playing animation file on the model (MS3D or ESQ): a refused load, or
// joints that differ in number or name. model gets the animation in slot 0 on the way.
nlohmann::json AnimationWarnings(solidar::G3DObject &model, const solidar::ModelDescription &description,
                                 const std::string &file);
