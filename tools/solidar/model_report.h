// What a game developer needs to size and check a loaded model: its extent, how tall the
// fixed view and the default camera draw it at scale 1, which side faces the viewer, and
// what will go wrong (textures not found, vertices no joint moves, an animation file whose
// skeleton does not fit).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "model/g3d_object.h"

// "bounds", "fixedView", "camera" and "towardViewer" (the model's side drawn toward the
// viewer in loop 0) of a model as loaded (bind pose).
nlohmann::json MeasureModel(const solidar::G3DObject &model);

// What the importer recorded in a model comment about the model's front: "facesFrom" is
// "file", "options", "assumed" or "not recorded", and "faces" the model axis of its front
// when it was known ("file" or "options").
nlohmann::json RecordedFacing(const std::string &comment);

// Warnings about the textures a model file names and the plugin did not load.
nlohmann::json TextureWarnings(const solidar::ModelDescription &description);

// Warnings about the model and its textures; measured is MeasureModel's result.
nlohmann::json ModelWarnings(const solidar::G3DObject &model, const solidar::ModelDescription &description,
                             const nlohmann::json &measured);

// A warning when a pose of slot (its frames numbered from firstFrame in the file) leaves the
// fixed view at scale, with the Scale that fits; what names the animation. The model is
// left posed at the slot's frame 0.
nlohmann::json PoseWarnings(solidar::G3DObject &model, int slot, int firstFrame, const std::string &what,
                            double scale = 1);

// Warnings about playing animation file on the model (MS3D or ESQ): a refused load, or
// joints named otherwise, a model without joints. model gets the animation in slot 0 on the way.
nlohmann::json AnimationWarnings(solidar::G3DObject &model, const solidar::ModelDescription &description,
                                 const std::string &file);
