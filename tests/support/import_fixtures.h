// The import run in-process and its result loaded through the plugin's reader, for the
// importer's tests (which link the importer).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "importer/import_model.h"
#include "model/g3d_object.h"
#include "support/model_fixtures.h"
#include "support/temp_dir.h"

namespace import_fixtures {

// The trailing slash lets a test append a file name directly.
const std::string Models = "/usr/share/assimp/models/";

// Construction runs the whole chain: import the input, write the result to path inside dir, then
// read that file back into object, so a test can compare model with what the reader made of it.
struct Imported {
    TempDir dir;
    solidar_importer::ImportedModel model;
    std::string path;
    solidar::G3DObject object;

    explicit Imported(const std::string &input, const solidar_importer::ImportOptions &options = {}) {
        // Must come before LoadModel, which may load textures and needs Allegro started for that.
        model_fixtures::InitAllegroForTextures();
        std::string error;
        path = dir.File("model.ms3d");
        std::vector<std::string> written;
        // EXPECT rather than ASSERT, which cannot return from a constructor: after a failure the
        // later steps still run.
        EXPECT_TRUE(solidar_importer::ImportModel(input, "model", options, &model, &error)) << error;
        EXPECT_TRUE(solidar_importer::WriteImportedModel(model, path, &written, &error)) << error;
        EXPECT_EQ(object.LoadModel(path.c_str()), 1) << solidar::errorMessage;
    }
};

// Bare names, subfolders included but not entered; sorted because directory_iterator gives no
// fixed order. A missing folder throws.
inline std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace import_fixtures
