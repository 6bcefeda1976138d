// Models that characters hold on their joints (props): each file loaded once, however many
// characters hold it, and released when the last lets go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/g3d_object.h"
#include "render/floor_shadow.h"

namespace solidar {

struct PropModel {
    std::string file;  // as the script named it
    G3DObject model;   // placed anew by each holder before it is drawn
    ShadowScratch shadow;
};

// The prop model of file, loaded at its first use (at the game's colour depth); null with
// errorMessage filled when the file cannot be loaded, or memory is short.
std::shared_ptr<PropModel> LoadPropModel(const char *file);

// How many prop files are loaded now.
int32_t LoadedPropModels();

}  // namespace solidar
