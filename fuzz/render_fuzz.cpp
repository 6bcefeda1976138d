// A model with its texture, rendered in every light mode with an outline, as the frame
// update draws a character: nothing may be drawn outside the rectangles the render and the
// outline report, which the frame update clears back to magenta and 0 for the next
// character; anything outside would show in that character's picture.
//
// Input: three control bytes, a little-endian uint32 n, n bytes of model, then the
// texture's bytes. Control byte 0: bit 0 EMD (else MS3D), bit 1 16-bit (else 32-bit),
// bits 2-3 outline width - 1, bit 4 back faces drawn, bit 5 a light colour, bit 6 a floor
// shadow drawn first and copied into a sprite as the frame update copies it; byte 1 the
// heading in 1/256 turns; byte 2 the scale, 2^((b - 128) / 8). The texture is every name
// in textureNames, so a model naming any of them finds it.
#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <unistd.h>

#include "camera/camera.h"
#include "fuzz_support.h"
#include "render/floor_shadow.h"
#include "render/lighting.h"
#include "render/outline.h"
#include "render/render_pipeline.h"
#include "state/screen.h"

namespace {

const char *const textureNames[] = {"skin.bmp", "skin.lbm", "skin.pcx", "skin.tga", "skin.png",
                                    "skin.jpg", "hero.png", "jeep1.jpg"};

struct Targets {
    BITMAP *bitmap;
    ZBUFFER *zbuffer;
};
Targets targets16, targets32;

Targets MakeTargets(int depth) {
    set_color_depth(depth);
    Targets t{create_bitmap(320, 200), nullptr};
    clear_to_color(t.bitmap, makecol(255, 0, 255));
    t.zbuffer = create_zbuffer(t.bitmap);
    clear_zbuffer(t.zbuffer, 0);
    return t;
}

using solidar::PixelRect;
solidar::RenderSettings settings;

// The first row with a pixel or depth outside r that is not clear, as the frame update
// leaves the targets: magenta and 0. Rows are compared in two pieces, left and right of r.
bool DirtyOutside(const Targets &t, const PixelRect &r, int &x, int &y) {
    static std::vector<uint8_t> cleanPixels, cleanDepths;
    const int w = t.bitmap->w, bytes = bitmap_color_depth(t.bitmap) == 32 ? 4 : 2;
    if (cleanPixels.size() != size_t(w) * bytes) {
        cleanPixels.resize(size_t(w) * bytes);
        const uint32_t magenta = uint32_t(makecol(255, 0, 255));
        for (int i = 0; i < w; ++i) std::memcpy(&cleanPixels[size_t(i) * bytes], &magenta, size_t(bytes));
        cleanDepths.assign(size_t(w) * sizeof(float), 0);
    }
    auto clean = [&](int from, int to) {  // columns [from, to) of row y
        if (from >= to) return true;
        return std::memcmp(t.bitmap->line[y] + size_t(from) * bytes, &cleanPixels[0], size_t(to - from) * bytes) == 0 &&
               std::memcmp(t.zbuffer->line[y] + size_t(from) * 4, &cleanDepths[0], size_t(to - from) * 4) == 0;
    };
    for (y = 0; y < t.bitmap->h; ++y) {
        const bool crossed = !r.Empty() && y >= r.top && y <= r.bottom;
        const int from = crossed ? std::max(r.left, 0) : w, to = crossed ? std::min(r.right + 1, w) : w;
        x = 0;
        if (!clean(0, from)) return true;
        x = to;
        if (!clean(to, w)) return true;
    }
    return false;
}

void ExpectNothingOutside(const Targets &t, const PixelRect &r, const char *what) {
    int x, y;
    if (!DirtyOutside(t, r, x, y)) return;
    std::fprintf(stderr, "%s drew in row %d from column %d, outside its rectangle (%d..%d, %d..%d)\n", what, y, x,
                 r.left, r.right, r.top, r.bottom);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_support::Init();  // with the PNG and JPEG readers the textures need
    targets16 = MakeTargets(16);
    targets32 = MakeTargets(32);
    set_projection_viewport(0, 0, 320, 200);
    solidar::BuildFixedView(settings.viewMatrix);
    solidar::SetDefaultCelShadingMap(settings);
    const std::string texture = fuzz_support::WriteInput("texture.bin", nullptr, 0);
    for (const char *name : textureNames) symlink(texture.c_str(), (fuzz_support::Folder() + "/" + name).c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 7) return 0;
    const uint8_t control = data[0], heading = data[1], scale = data[2];
    size_t modelSize = data[3] | size_t(data[4]) << 8 | size_t(data[5]) << 16 | size_t(data[6]) << 24;
    data += 7;
    size -= 7;
    if (modelSize > size) modelSize = size;
    const std::string path = fuzz_support::WriteInput(control & 1 ? "model.emd" : "model.ms3d", data, modelSize);
    fuzz_support::WriteInput("texture.bin", data + modelSize, size - modelSize);

    const int depth = control & 2 ? 16 : 32;
    const Targets &t = depth == 16 ? targets16 : targets32;
    solidar::SetAllegroColourDepth(depth);
    solidar::colourDepth = depth;
    set_zbuffer(t.zbuffer);
    solidar::G3DObject model;
    if (model.LoadModel(path.c_str()) != 1) return 0;
    if (model.LoadAnimation(0, 0, 3, path.c_str()) == 1) model.UpdatePose(0, 1.5f);
    model.SetOrientation(0, heading * float(2 * M_PI / 256), 0);
    model.scale = std::ldexp(1.0f, (int(scale) - 128) / 8);
    settings.drawBackFaces = (control >> 4) & 1;
    static solidar::EdgeFillRows fillRows;
    if (fillRows.width == 0) solidar::SizeEdgeFillRows(fillRows, 320, 200);
    const solidar::RenderTarget target{t.bitmap, t.zbuffer, 320, 200, solidar::ScreenProjection(), &fillRows};
    const int outline = ((control >> 2) & 3) + 1;
    const bool shadowed = control & 64;
    solidar::ShadowScratch scratch;
    if (shadowed && !solidar::SizeShadowScratch(scratch, model)) return 0;
    for (int mode = solidar::eDisable; mode <= solidar::eCelShading; ++mode) {
        solidar::ApplyLightMode(settings, mode);
        solidar::ApplyLightColor(settings, control & 32 ? 200 : 0, 100, 50);
        PixelRect shadow{320, -1, 200, -1};
        if (shadowed) {
            shadow = solidar::DrawFloorShadow(model, settings, target, scratch);
            ExpectNothingOutside(t, shadow, "the floor shadow");
        }
        const PixelRect drawn = solidar::RectUnion(shadow, solidar::Render(model, settings, target));
        ExpectNothingOutside(t, drawn, "the render");
        const PixelRect lines = solidar::DrawOutline(model, target, outline);
        const PixelRect all = solidar::RectUnion(drawn, lines);
        ExpectNothingOutside(t, all, "the outline");
        if (shadowed && !all.Empty()) {
            BITMAP *sprite = create_bitmap_ex(depth, all.right - all.left + 1, all.bottom - all.top + 1);
            clear_to_color(sprite, bitmap_mask_color(sprite));
            solidar::CopyWithShadow(target, all, sprite, 0, 0.5f);
            destroy_bitmap(sprite);
        }
        if (!all.Empty()) {
            rectfill(t.bitmap, all.left, all.top, all.right, all.bottom, makecol(255, 0, 255));
            rectfill(t.zbuffer, all.left, all.top, all.right, all.bottom, 0);
        }
    }
    return 0;
}
