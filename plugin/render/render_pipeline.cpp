#include "render/render_pipeline.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "camera/projection.h"
#include "math/lanes.h"
#include "render/lighting.h"
#include "render/shown_vertices.h"
#include "render/triangle_coverage.h"
#include "render/view_volume.h"

namespace solidar {

namespace {

// Untextured faces without light: a grey that shows on dark and light rooms alike.
constexpr int unlitGrey = 160;

// makecol_depth of a grey, inline for the depths a game runs at.
int Grey(int depth, int level) {
    switch (depth) {
        case 15:
            return makecol15(level, level, level);
        case 16:
            return makecol16(level, level, level);
        case 24:
            return makecol24(level, level, level);
        case 32:
            return makecol32(level, level, level);
        default:
            return makecol_depth(depth, level, level, level);
    }
}

// Every vertex in view space, clip-coded and projected, once per render. Vertices at or
// behind the eye project to meaningless points; the back-face test still uses them, as
// the outline pass expects.
void ProjectVertices(G3DObject &model, const Projection &projection, const BITMAP *bitmap) {
    const Matrix3x4 m = model.modelViewMatrix;
    const DrawableArea area(bitmap);
    RenderVertex *out = model.render.vertices.data();
    const Vector3 *in = model.posedVertices.get();
    const ShownVertices shown = VerticesShown(model);
    // Four vertices at a time, in lanes: the transform, the division by depth and the tests.
    // The last few fill the lanes they leave with their first.
    for (int32_t v = 0; v < shown.count; v += 4) {
        const int32_t n = std::min(shown.count - v, 4);
        const int32_t number[4] = {shown[v], shown[v + (n > 1)], shown[v + 2 * (n > 2)], shown[v + 3 * (n > 3)]};
        const Vector3 &p0 = in[number[0]], &p1 = in[number[1]], &p2 = in[number[2]], &p3 = in[number[3]];
        const Lanes px = {p0.x, p1.x, p2.x, p3.x};
        const Lanes py = {p0.y, p1.y, p2.y, p3.y};
        const Lanes pz = {p0.z, p1.z, p2.z, p3.z};
        const Lanes x = m.m[0] * px + m.m[1] * py + m.m[2] * pz + m.m[3];
        const Lanes y = m.m[4] * px + m.m[5] * py + m.m[6] * pz + m.m[7];
        const Lanes z = m.m[8] * px + m.m[9] * py + m.m[10] * pz + m.m[11];
        const Lanes w = 1.0f / z;
        const Lanes sx = x * w * projection.xScale + projection.xOffset;
        const Lanes sy = y * w * projection.yScale + projection.yOffset;
        const LaneInts codes = ClipCodes(x, y, z), drawable = Drawable(sx, sy, z, area);
        for (int k = 0; k < n; ++k) out[number[k]] = RenderVertex{x[k], y[k], z[k], sx[k], sy[k], codes[k], 0, drawable[k]};
    }
}

// Allegro's polygon_z_normal_f on the projected corners, formed as it forms it.
float ZNormal(const RenderVertex &a, const RenderVertex &b, const RenderVertex &c) {
    return ((b.sx - a.sx) * (c.sy - b.sy)) - ((c.sx - b.sx) * (b.sy - a.sy));
}

// Allegro's triangle filler sets the slopes of u, v, z and light across a row only when the
// middle corner lies off the long edge in its 16.16 fixed point, and steps into the row with
// them all the same: a sliver that thin covers no area, and drawing it would take its few
// pixels from uninitialised memory. Some margin over 2^-16 of a pixel covers the rounding.
bool AllegroSliver(const V3D_f &a, const V3D_f &b, const V3D_f &c) {
    const V3D_f *top = &a, *middle = &b, *bottom = &c;
    if (top->y > middle->y) std::swap(top, middle);
    if (top->y > bottom->y) std::swap(top, bottom);
    if (middle->y > bottom->y) std::swap(middle, bottom);
    const double height = double(bottom->y) - top->y;
    if (!(height > 0)) return false;  // no row: Allegro draws nothing
    const double across = (double(middle->x) - top->x) * height - (double(bottom->x) - top->x) * (double(middle->y) - top->y);
    return std::fabs(across) < height * (4.0 / 65536);
}

// The smallest and largest projected x and y of every vertex handed to Allegro, kept as
// floats: truncating (and keeping to the bitmap) once at the end gives what doing it at
// every step would. The rectangle may reach the bitmap's width and height, as a corner on
// a side plane does; Allegro draws nothing outside the bitmap.
struct DrawnExtent {
    static constexpr float infinity = std::numeric_limits<float>::infinity();
    float left = infinity, right = -infinity, top = infinity, bottom = -infinity;

    void Grow(float x, float y) {
        left = x < left ? x : left;
        right = x > right ? x : right;
        top = y < top ? y : top;
        bottom = y > bottom ? y : bottom;
    }
    // The rectangle as the four ints would hold it had they started at {w, 0, h, 0}.
    PixelRect Rectangle(int w, int h) const {
        return PixelRect{left < float(w) ? std::max(static_cast<int>(left), 0) : w,
                         right > 0.0f ? std::min(static_cast<int>(right), w) : 0,
                         top < float(h) ? std::max(static_cast<int>(top), 0) : h,
                         bottom > 0.0f ? std::min(static_cast<int>(bottom), h) : 0};
    }
};

}  // namespace

void UpdateTransforms(G3DObject &model, const Matrix3x4 &viewMatrix) {
    MatrixRotationXYZ(model.modelMatrix, model.orientation);
    MatrixScaleLinear(model.modelMatrix, model.scale);
    model.modelMatrix[3] = model.position.x;
    model.modelMatrix[7] = model.position.y;
    model.modelMatrix[11] = model.position.z;
    MatrixMultiply(viewMatrix, model.modelMatrix, model.modelViewMatrix);
    MatrixRotationXYZ(model.rotationMatrix, model.orientation);
}

PixelRect Render(G3DObject &model, const RenderSettings &settings, const RenderTarget &target) {
    BITMAP *bitmap = target.bitmap;
    UpdateTransforms(model, settings.viewMatrix);
    SizeRenderScratch(model);
    ProjectVertices(model, target.projection, bitmap);

    // Chosen once: modes above 3 have no light values and draw as eDisable does.
    const int mode = settings.lightMode;
    const bool lit = mode == eFlat || mode == eGouraud || mode == eCelShading;
    const bool faceLit = mode == eFlat;
    if (lit) LightVertices(settings, model);
    if (mode == eCelShading) InstallCelShadingTable(settings);
    const int depth = bitmap_color_depth(bitmap);
    const int unlitColour = Grey(depth, unlitGrey);

    V3D_f corners[3] = {};
    const V3D_f *clipInput[3] = {&corners[0], &corners[1], &corners[2]};
    ClipBuffers clip;

    const RenderVertex *vertices = model.render.vertices.data();
    SilhouetteCandidate *candidates = model.render.candidates.data();
    uint8_t *faceFlags = model.render.faceFlags.data();
    int32_t *drawn = model.render.drawnFaces.data();
    int32_t *faceLights = model.render.faceLights.data();
    const bool drawBackFaces = settings.drawBackFaces;
    int32_t candidateCount = 0;
    DrawnExtent extent;
    for (int g = 0; g < model.groupCount; ++g) {
        const Group &group = model.groups[g];
        BITMAP *texture = group.materialIndex == -1 ? nullptr : model.textures[group.materialIndex];
        const int type = POLYTYPE_ZBUF | (!texture ? POLYTYPE_FLAT
                                          : lit    ? POLYTYPE_PTEX_LIT
                                                   : POLYTYPE_PTEX);

        // First every face of the group is classified, with no drawing call in between,
        // so that the tests of many faces overlap; then the faces to draw are lit (eFlat)
        // and drawn, in the group's order.
        int32_t drawnCount = 0;
        for (int k = 0; k < group.triangleCount; ++k) {
            const int32_t index = group.triangleIndices[k];
            Triangle &t = model.triangles[index];
            const RenderVertex &a = vertices[t.vertexIndices[0]];
            const RenderVertex &b = vertices[t.vertexIndices[1]];
            const RenderVertex &c = vertices[t.vertexIndices[2]];
            if (a.clipCode & b.clipCode & c.clipCode) {
                t.renderFlags &= ~InView;
                faceFlags[index + 1] = static_cast<uint8_t>(t.renderFlags);
                continue;
            }
            const bool back = !(ZNormal(a, b, c) < 0);
            t.renderFlags = (t.renderFlags & ~BackFacing) | InView | (back ? BackFacing : 0);
            faceFlags[index + 1] = static_cast<uint8_t>(t.renderFlags);
            if (back) {
                candidates[candidateCount++] =
                    SilhouetteCandidate{{t.vertexIndices[0], t.vertexIndices[1], t.vertexIndices[2]},
                                        {t.neighbours[0], t.neighbours[1], t.neighbours[2]}};
                if (!drawBackFaces) continue;
            }
            drawn[drawnCount++] = index;
        }
        if (faceLit)
            for (int32_t k = 0; k < drawnCount; ++k) faceLights[k] = FaceLightValue(settings, model, model.triangles[drawn[k]]);

        for (int32_t k = 0; k < drawnCount; ++k) {
            const Triangle &t = model.triangles[drawn[k]];
            const RenderVertex &a = vertices[t.vertexIndices[0]];
            const RenderVertex &b = vertices[t.vertexIndices[1]];
            const RenderVertex &c = vertices[t.vertexIndices[2]];
            int light[3] = {a.light, b.light, c.light};
            if (faceLit) light[0] = light[1] = light[2] = faceLights[k];
            // A flat polygon takes its colour from its first vertex.
            const int fillColour = texture ? 0
                                   : lit   ? Grey(depth, light[0])
                                           : unlitColour;

            if (!(a.clipCode | b.clipCode | c.clipCode)) {
                // Inside the view volume: the corners as projected for the back-face test.
                if (!(a.drawable & b.drawable & c.drawable)) continue;
                V3D_f v0{a.sx, a.sy, a.z, t.u[0], t.v[0], texture ? light[0] : fillColour};
                V3D_f v1{b.sx, b.sy, b.z, t.u[1], t.v[1], light[1]};
                V3D_f v2{c.sx, c.sy, c.z, t.u[2], t.v[2], light[2]};
                extent.Grow(v0.x, v0.y);
                extent.Grow(v1.x, v1.y);
                extent.Grow(v2.x, v2.y);
                // A triangle between pixel rows or columns still counts in the rectangle.
                if (!AllegroSliver(v0, v1, v2) && TriangleMayFillPixel(v0, v1, v2, bitmap))
                    triangle3d_f(bitmap, type, texture, &v0, &v1, &v2);
                continue;
            }

            const RenderVertex *corner[3] = {&a, &b, &c};
            for (int i = 0; i < 3; ++i)
                corners[i] = V3D_f{corner[i]->x, corner[i]->y, corner[i]->z, t.u[i], t.v[i], light[i]};
            const int n = clip.Clip(type, clipInput);
            // Fewer than three corners cover no pixel.
            if (n < 3) continue;
            V3D_f **clippedPointers = clip.clippedPointers;
            // Clipping may have made the first vertex anew, without the flat colour.
            if (!texture) clippedPointers[0]->c = fillColour;
            bool drawable = true;
            for (int i = 0; i < n; ++i) {
                V3D_f &v = *clippedPointers[i];
                ProjectToScreen(target.projection, v.x, v.y, v.z, v.x, v.y);
                drawable = drawable && Drawable(v, bitmap);
            }
            if (!drawable) continue;
            for (int i = 0; i < n; ++i) extent.Grow(clippedPointers[i]->x, clippedPointers[i]->y);
            if (n == 3) {
                if (!AllegroSliver(*clippedPointers[0], *clippedPointers[1], *clippedPointers[2]) &&
                    TriangleMayFillPixel(*clippedPointers[0], *clippedPointers[1], *clippedPointers[2], bitmap))
                    triangle3d_f(bitmap, type, texture, clippedPointers[0], clippedPointers[1], clippedPointers[2]);
            } else {
                polygon3d_f(bitmap, type, texture, n, clippedPointers);
            }
        }
    }
    model.render.candidateCount = candidateCount;
    model.render.valid = true;
    return extent.Rectangle(bitmap->w, bitmap->h);
}

}  // namespace solidar
