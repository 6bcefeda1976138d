#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/memory_budget.h"
#include "model/model_build.h"
#include "model/texture_cache.h"

namespace solidar {

namespace {

// Allegro's UTF-8 functions step over a sequence by its lead byte alone (reading past the
// terminator of a cut sequence) and loop for ever on lead bytes above 0xF4, so a name from
// a file reaches them only when it is well-formed.
bool SafeForAllegro(const char *text) {
    if (get_uformat() != U_UTF8) return true;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0;) {
        unsigned char lead = *p++;
        int continuation = lead < 0x80 ? 0 : lead < 0xC0 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;
        if (continuation < 0) return false;
        for (; continuation > 0; --continuation, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

// What a texture not held yet is weighed against: the model being built, with the
// textures it took so far, and the game without the model it replaces.
struct TextureBudget {
    const G3DObject *model;
    int64_t replacedBytes;
    const char *modelPath;
};

bool AdmitTexture(void *context, int64_t bytes) {
    const TextureBudget &budget = *static_cast<const TextureBudget *>(context);
    const int64_t arrays = ModelArrayBytes(*budget.model);
    return WithinBudgets("G3DObject::LoadModel", arrays + ModelTextureBytes(*budget.model) + bytes,
                         BytesHeld() - budget.replacedBytes + arrays + bytes, budget.modelPath);
}

// The texture a model names, looked for in the model's folder; a backslash in the stored
// name separates folders. With fileNameOnly the stored folder is dropped. texture.path is
// the path tried, left empty for a name that Allegro's text functions cannot take.
TextureResult LoadModelTexture(const char *modelPath, const char *storedName, bool fileNameOnly,
                               TextureBudget &budget, BITMAP *&bitmap, TextureDescription &texture) {
    bitmap = nullptr;
    texture.path.clear();
    texture.refusal.clear();
    if (!SafeForAllegro(storedName) || !SafeForAllegro(modelPath)) {
        texture.refusal = "the name is not valid UTF-8";
        return TextureResult::Refused;
    }
    std::vector<char> name(storedName, storedName + std::strlen(storedName) + 1);
    std::replace(name.begin(), name.end(), '\\', '/');  // names written on Windows
    const char *fileName = fileNameOnly ? get_filename(name.data()) : name.data();
    // Room for the model's folder and the whole name: nothing is cut.
    const size_t size = std::strlen(modelPath) + name.size() + 1;
    std::vector<char> full(size, 0);
    replace_filename(full.data(), modelPath, fileName, int(size));
    texture.path = full.data();
    return AcquireTexture(full.data(), AdmitTexture, &budget, bitmap, texture.refusal);
}

}  // namespace

bool LoadModelTextures(G3DObject &model, const char *modelPath, const std::vector<std::string> &names,
                       bool fileNameOnly, int64_t replacedBytes, ModelDescription *description) {
    if (!WithinBudgets("G3DObject::LoadModel", ModelArrayBytes(model),
                       BytesHeld() - replacedBytes + ModelArrayBytes(model), modelPath))
        return false;
    TextureBudget budget{&model, replacedBytes, modelPath};
    if (description != nullptr) *description = ModelDescription{};
    for (int32_t m = 0; m < model.materialCount; ++m) {
        TextureDescription texture;
        texture.name = names[m];
        if (!texture.name.empty() &&
            LoadModelTexture(modelPath, texture.name.c_str(), fileNameOnly, budget, model.textures[m], texture) ==
                TextureResult::NotAdmitted)
            return false;
        if (description != nullptr) description->textures.push_back(std::move(texture));
    }
    return true;
}

}  // namespace solidar
