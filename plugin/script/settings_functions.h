// The SolidarPlugin script struct: global settings and picking for game scripts.
#pragma once

namespace solidar {

// Registers the 24 SolidarPlugin functions, in order (picking first).
void RegisterSettingsFunctions();
// Registers the 8 getters and setters of the floor shadow, the turning speed and the
// animation cross-fade; after every other function, so that the first 49 keep their order.
void RegisterShadowAndMotionFunctions();
// Registers the getter and setter of SquarePixels, after the functions of the budgets and
// clips.
void RegisterSquarePixelsFunctions();
// Registers the getter and setter of LevelOfDetail, after every other function.
void RegisterLevelOfDetailFunctions();

// Builds the camera and floor matrices from the camera settings and the projection Allegro
// holds; in camera mode the view follows the camera.
void RebuildCamera();
// Builds the fixed view for the projection Allegro holds (into the view matrix: call it
// with the camera off).
void RebuildFixedView();

}  // namespace solidar
