// Render of a textured sphere of 3968 triangles in each light mode, at both colour depths.
// eDisable is the baseline: the lit modes add light values per corner and a blender call
// per texel.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "camera/camera.h"
#include "model/allegro_startup.h"
#include "model/g3d_object.h"
#include "render/lighting.h"
#include "render/render_pipeline.h"

using namespace solidar;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kSlices = 64;
constexpr int kStacks = 32;
constexpr int kTextureSize = 64;
constexpr float kRadius = 80;

// Vertex (slice, stack) of the grid; the seam and the poles are repeated, as a model
// file holds them for their texture coordinates.
int VertexIndex(int slice, int stack) { return stack * (kSlices + 1) + slice; }

void BuildSphere(G3DObject &model) {
    const int vertexCount = (kSlices + 1) * (kStacks + 1);
    model.vertexCount = vertexCount;
    model.posedVertices.reset(new Vector3[vertexCount]);
    model.posedNormals.reset(new Vector3[vertexCount]);
    for (int stack = 0; stack <= kStacks; ++stack) {
        const float polar = 3.14159265f * stack / kStacks;
        for (int slice = 0; slice <= kSlices; ++slice) {
            const float azimuth = 2 * 3.14159265f * slice / kSlices;
            const Vector3 n{std::sin(polar) * std::cos(azimuth), std::cos(polar),
                            std::sin(polar) * std::sin(azimuth)};
            // Load-time normals of this winding point inward.
            model.posedNormals[VertexIndex(slice, stack)] = {-n.x, -n.y, -n.z};
            model.posedVertices[VertexIndex(slice, stack)] = {n.x * kRadius, n.y * kRadius,
                                                              n.z * kRadius};
        }
    }
    // The pole rows hold one triangle per slice, the others two.
    const int triangleCount = kSlices * 2 * (kStacks - 1);
    model.triangleCount = triangleCount;
    model.triangles.reset(new Triangle[triangleCount]());
    int t = 0;
    auto add = [&](int s0, int r0, int s1, int r1, int s2, int r2) {
        Triangle &triangle = model.triangles[t++];
        const int corners[3][2] = {{s0, r0}, {s1, r1}, {s2, r2}};
        for (int i = 0; i < 3; ++i) {
            triangle.vertexIndices[i] = VertexIndex(corners[i][0], corners[i][1]);
            triangle.u[i] = float(kTextureSize) * corners[i][0] / kSlices;
            triangle.v[i] = float(kTextureSize) * corners[i][1] / kStacks;
        }
    };
    for (int stack = 0; stack < kStacks; ++stack) {
        for (int slice = 0; slice < kSlices; ++slice) {
            if (stack != 0) add(slice, stack, slice + 1, stack, slice + 1, stack + 1);
            if (stack != kStacks - 1) add(slice, stack, slice + 1, stack + 1, slice, stack + 1);
        }
    }
    model.groupCount = 1;
    model.groups.reset(new Group[1]);
    model.groups[0].triangleCount = triangleCount;
    model.groups[0].triangleIndices.reset(new int32_t[triangleCount]);
    for (int i = 0; i < triangleCount; ++i) model.groups[0].triangleIndices[i] = i;
    model.groups[0].materialIndex = 0;

    BITMAP *texture = create_bitmap(kTextureSize, kTextureSize);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            putpixel(texture, x, y, ((x ^ y) & 8) ? makecol(230, 180, 40) : makecol(40, 90, 200));
        }
    }
    model.materialCount = 1;
    model.textures.reset(new BITMAP *[1]{texture});
}

void BM_Render(benchmark::State &state) {
    StartAllegro();
    set_color_depth(static_cast<int>(state.range(1)));
    BITMAP *bitmap = create_bitmap(kWidth, kHeight);
    BITMAP *zbuffer = create_zbuffer(bitmap);
    const int magenta = makecol(255, 0, 255);
    clear_to_color(bitmap, magenta);
    clear_zbuffer(zbuffer, 0);
    set_zbuffer(zbuffer);
    // The whole screen, as set_projection_viewport(0, 0, kWidth, kHeight) projects it.
    const RenderTarget target{bitmap, zbuffer, kWidth, kHeight, Projection{160, 100, 160, 100}};

    RenderSettings settings;
    BuildFixedView(settings.viewMatrix);
    SetDefaultCelShadingMap(settings);
    set_trans_blender(0, 0, 0, 0);
    ApplyLightMode(settings, static_cast<int>(state.range(0)));
    {
        G3DObject model;
        BuildSphere(model);
        model.position = {0, 0, 100};
        model.orientation = {0.3f, 0.5f, 0};
        PixelRect r{};
        for (auto _ : state) {
            r = Render(model, settings, target);
            benchmark::ClobberMemory();
            // What the frame update does after copying: the rectangle back to magenta and 0.
            rectfill(bitmap, r.left, r.top, r.right, r.bottom, magenta);
            rectfill(zbuffer, r.left, r.top, r.right, r.bottom, 0);
        }
        state.counters["triangles"] = model.triangleCount;
        state.counters["pixels"] = (r.right - r.left + 1) * (r.bottom - r.top + 1);
    }
    destroy_zbuffer(zbuffer);
    destroy_bitmap(bitmap);
}

// Arguments: light mode, colour depth. eDisable is the baseline of each depth.
BENCHMARK(BM_Render)
    ->ArgNames({"mode", "depth"})
    ->ArgsProduct({{eDisable, eFlat, eGouraud, eCelShading}, {32, 16}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
