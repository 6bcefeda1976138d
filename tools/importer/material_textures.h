// The texture of each material of an assimp scene, as a file the plugin reads from the
// model's folder: an external image is copied, an embedded one written as PNG, and a
// material without a usable image gets a small texture of its diffuse colour (the plugin
// fills untextured triangles with a raw light value, not with a colour).
#pragma once

#include <assimp/scene.h>

#include <map>
#include <string>
#include <vector>

#include "importer/import_model.h"
#include "model/texture_image.h"

namespace solidar_importer {

// The plugin refuses larger textures: larger images are scaled down to this.
constexpr int MaxTextureSide = solidar::MaxTextureSide;

class TextureCollector {
public:
    // input is the source file; stem names textures the source leaves unnamed.
    TextureCollector(const aiScene &scene, const std::string &input, std::string stem,
                     std::vector<TextureFile> *files, std::vector<std::string> *warnings);

    // The file name the model stores for the material.
    std::string ForMaterial(unsigned material);

private:
    void WarnOfOtherTextures(const std::string &where, const aiMaterial &material, const aiString &used);
    std::string External(const std::string &where, const std::string &path);
    std::string Embedded(const std::string &where, const aiTexture &texture, int index);
    std::string Colour(const aiMaterial &material);
    std::string UniqueName(const std::string &wanted);
    std::string Add(const std::string &key, const std::string &name, TextureFile file);

    const aiScene &scene_;
    std::string inputFolder_;  // ends in '/', or is empty
    std::string inputStem_;    // "sydney" for sydney.md2
    std::string stem_;
    std::vector<TextureFile> *files_;
    std::vector<std::string> *warnings_;
    std::map<std::string, std::string> nameOfSource_;  // source path, "*N" or colour -> file name
};

}  // namespace solidar_importer
