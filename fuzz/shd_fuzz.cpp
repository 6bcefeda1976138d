// Cel-shading map files, then the cel blenders reading every band of the map they gave.
#include "fuzz_support.h"
#include "render/lighting.h"
#include "render/render_settings.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzz_support::WriteInput("bands.shd", data, size);
    static solidar::RenderSettings settings;
    solidar::SetDefaultCelShadingMap(settings);
    if (solidar::G3DObject::LoadLightMap(path.c_str(), settings.celShadingMap) == 1) {
        solidar::ApplyLightMode(settings, solidar::eCelShading);
        for (unsigned long n = 0; n < 256; n += 16) {
            solidar::CelBlend32(0xFFFFFF, 0, n);
            solidar::CelBlend16(0xFFFF, 0, n);
        }
    }
    return 0;
}
