// Damaged copies of assimp's test models for the readers that have failed on such files,
// read as `solidar import` reads them:
//
//   solidar_damaged_imports [SECONDS]     (the time limit of a reading, default 5)
//
// prints every copy whose reading did not end with a scene or assimp's own refusal (the
// model, the damage and what happened), then the count of each outcome. A copy is written
// into a private folder under its model's file name, so that assimp picks the same reader.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "formats/byte_cursor.h"
#include "importer/isolated_reading.h"
#include "support/damaged_models.h"

namespace fs = std::filesystem;
namespace si = solidar_importer;

namespace {

const char *const Models = "/usr/share/assimp/models/";
const char *const Folders[] = {"3MF", "LWO", "PLY", "COB", "ASE", "MDL/MDL (HL1)", "OpenGEX", "MD5"};
const char *const Extensions[] = {".3mf", ".lwo", ".ply", ".cob", ".ase", ".mdl", ".ogex", ".md5mesh"};
constexpr uintmax_t LargestModel = 120000;  // larger ones take long to read and add no reader

bool IsModel(const fs::path &path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(std::begin(Extensions), std::end(Extensions), extension) != std::end(Extensions);
}

}  // namespace

int main(int argc, char **argv) {
    si::ReadLimits limits;
    limits.seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char pattern[] = "/tmp/solidar-damaged-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    const fs::path folder = pattern;
    std::vector<fs::path> models;
    for (const char *name : Folders)
        for (const auto &entry : fs::recursive_directory_iterator(fs::path(Models) / name))
            if (entry.is_regular_file() && IsModel(entry.path()) && entry.file_size() <= LargestModel)
                models.push_back(entry.path());
    std::sort(models.begin(), models.end());
    std::map<std::string, int> outcomes;
    for (const fs::path &model : models) {
        std::vector<uint8_t> bytes;
        if (!solidar::ReadFileBytes(model.c_str(), LargestModel, bytes)) continue;
        for (const damaged_models::Damage &damage : damaged_models::DamagesOf(bytes.size())) {
            const std::string copy = (folder / model.filename()).string();
            solidar_authoring::WriteFile(copy, damaged_models::Damaged(bytes, damage));
            Assimp::Importer importer;
            std::string error;
            const bool read = si::ReadSceneIsolated(importer, copy, limits, &error) != nullptr;
            const bool failed = !read && error.rfind(si::ReaderFailed, 0) == 0;
            std::string outcome = read ? "read" : failed ? error.substr(std::char_traits<char>::length(si::ReaderFailed)) : "refused";
            if (failed)
                std::printf("%s %s: %s\n", model.lexically_relative(Models).c_str(), damage.Name().c_str(), outcome.c_str());
            ++outcomes[outcome.substr(0, outcome.find(" ("))];
        }
    }
    fs::remove_all(folder);
    std::printf("%zu models:", models.size());
    for (const auto &[outcome, count] : outcomes) std::printf(" %d %s;", count, outcome.c_str());
    std::printf("\n");
    return 0;
}
