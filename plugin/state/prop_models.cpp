/*
 * Shares one loaded model per file name among the characters that hold it. The list has only weak
 * pointers, so a model lives as long as some holder's shared_ptr does, and both functions pass
 * over entries that have expired.
 */
#include "state/prop_models.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "state/screen.h"

namespace solidar {

namespace {

// Every prop model some character holds; an entry whose model was let go is reused.
std::vector<std::weak_ptr<PropModel>> loadedProps;

}  // namespace

std::shared_ptr<PropModel> LoadPropModel(const char *file) {
    // Names are compared byte for byte, so two spellings of one path load two models.
    for (const std::weak_ptr<PropModel> &entry : loadedProps)
        if (std::shared_ptr<PropModel> prop = entry.lock())
            if (prop->file == file) return prop;
    try {
        std::shared_ptr<PropModel> prop = std::make_shared<PropModel>();
        SetAllegroColourDepth(colourDepth);
        if (!prop->model.LoadModel(file)) return nullptr;
        if (!SizeShadowScratch(prop->shadow, prop->model)) throw std::bad_alloc();
        prop->file = file;
        // Reusing an expired entry keeps the list no longer than the largest number of props ever
        // alive together.
        auto unused = std::find_if(loadedProps.begin(), loadedProps.end(),
                                   [](const std::weak_ptr<PropModel> &entry) { return entry.expired(); });
        if (unused != loadedProps.end())
            *unused = prop;
        else
            loadedProps.push_back(prop);
        return prop;
    } catch (const std::bad_alloc &) {
        std::snprintf(errorMessage, sizeof errorMessage, "Solidar - Not enough memory for the prop: %s", file);
        return nullptr;
    }
}

int32_t LoadedPropModels() {
    int32_t count = 0;
    for (const std::weak_ptr<PropModel> &entry : loadedProps) count += entry.expired() ? 0 : 1;
    return count;
}

}  // namespace solidar
