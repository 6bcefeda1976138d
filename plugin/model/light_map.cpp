// .shd cel-shading maps (layout in formats/shd_format.h).
#include <cstdio>
#include <cstdlib>

#include "model/g3d_object.h"
#include "model/model_build.h"
#include "model/names.h"
#include "formats/regular_file.h"

namespace solidar {

int G3DObject::LoadLightMap(const char *filename, int8_t (&celShadingMap)[CelShadingBands]) {
    if (!filename) filename = "";
    if (!HasExtension(filename, ShdExtension)) {
        SetErrorMessage("G3DObject::LoadLightMap - Unknown file format: %s", filename);
        return 0;
    }
    FILE *file = OpenRegularFile(filename, "r");
    if (!file) {
        SetErrorMessage("G3DObject::LoadLightMap - Unable to open file: %s", filename);
        return 0;
    }
    char line[ShdLineLength + 1];
    for (int k = 0; k < CelShadingBands && std::fgets(line, sizeof line, file); ++k) {
        // strtol is atoi without its undefined overflow; only the low byte is kept.
        const unsigned long value = static_cast<unsigned long>(std::strtol(line, nullptr, 10));
        celShadingMap[k] = static_cast<int8_t>(value & 0xFF);
    }
    std::fclose(file);
    return 1;
}

}  // namespace solidar
