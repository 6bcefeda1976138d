/*
 * Puts an imported model on disk in one pass: the textures, then the MS3D file, get temporary
 * names from PendingFiles, and one Commit at the end settles them together. A failure before that
 * returns without reaching Commit, with the reason in error.
 */
#include <allegro.h>
#include <loadpng.h>

#include <filesystem>

#include "authoring/pending_files.h"
#include "importer/import_model.h"

namespace solidar_importer {

bool WriteImportedModel(const ImportedModel &imported, const std::string &path, std::vector<std::string> *written,
                        std::string *error) {
    written->clear();
    if (!solidar_authoring::MakeParentFolder(path, error)) return false;
    std::string folder = std::filesystem::path(path).parent_path().string();
    std::string prefix = folder.empty() ? "" : folder + "/";
    solidar_authoring::PendingFiles files;
    for (const TextureFile &texture : imported.textures) {
        std::string final = prefix + texture.name;
        std::string temporary = files.Add(final, error);
        if (temporary.empty()) return false;
        // Empty bytes mean the texture is held as a bitmap; a texture with neither counts as a
        // failed write. save_png returns 0 on success.
        bool ok = texture.bytes.empty() ? texture.image && save_png(temporary.c_str(), texture.image.get(), nullptr) == 0
                                        : solidar_authoring::WriteFile(temporary, texture.bytes);
        if (!ok) {
            *error = final + ": cannot write the texture";
            return false;
        }
        written->push_back(final);
    }
    std::string temporary = files.Add(path, error);
    if (temporary.empty()) return false;
    if (!solidar_authoring::WriteFile(temporary, solidar_authoring::WriteMs3d(imported.model))) {
        *error = path + ": cannot write the model";
        return false;
    }
    written->push_back(path);
    if (files.Commit(error)) return true;
    // The paths were listed before the commit, so a failed one must take them back.
    written->clear();
    return false;
}

}  // namespace solidar_importer
