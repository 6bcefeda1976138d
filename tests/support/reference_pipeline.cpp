/*
 * Draws a model through Allegro's z-buffered polygon routines, then finds and draws its outline in
 * separate passes. Render updates the matrices, then classifies, lights, clips and projects each
 * triangle, leaving InView and BackFacing in renderFlags. OutlineLines reads those flags and the
 * model-view matrix, so it must follow a Render of the same model. DrawOutlineLines tests the
 * lines against the target's z-buffer and reaches its pixel callback through a file-level pointer,
 * so two calls must not overlap.
 */
#include "support/reference_pipeline.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "camera/projection.h"
#include "math/matrix3x4.h"
#include "render/lighting.h"
#include "render/render_pipeline.h"
#include "render/view_volume.h"

namespace reference_pipeline {

using namespace solidar;

namespace {

constexpr int unlitGrey = 160;

void Project(const Projection &projection, V3D_f &v) {
    const float r = 1 / v.z;
    v.x = v.x * r * projection.xScale + projection.xOffset;
    v.y = v.y * r * projection.yScale + projection.yOffset;
}

float Diffuse(const RenderSettings &settings, const Vector3 &n) {
    const Vector3 &l = settings.globalLightDirection;
    return (n.x * l.x + n.y * l.y + n.z * l.z) * settings.globalLightLevel;
}

void CornerLight(const RenderSettings &settings, const G3DObject &model, const Triangle &t, int c[3]) {
    if (settings.lightMode == eFlat) {
        Vector3 world[3];
        for (int i = 0; i < 3; ++i)
            MatrixTransformPoint(model.modelMatrix, model.posedVertices[t.vertexIndices[i]], world[i]);
        const float faceLight = FaceLight(settings, world[0], world[1], world[2]);
        c[0] = c[1] = c[2] = Clamp255((settings.ambientLight + faceLight) * 255);
        return;
    }
    const bool ambient = settings.lightMode == eGouraud;
    for (int i = 0; i < 3; ++i) {
        Vector3 n;
        MatrixRotatePoint(model.rotationMatrix, model.posedNormals[t.vertexIndices[i]], n);
        float d = Diffuse(settings, n);
        // Cut at zero before ambient is added, so a corner turned away from the light keeps the
        // full ambient: diffuse -0.4 with ambient 0.2 gives 0.2 * 255 = 51.
        if (d < 0) d = 0;
        c[i] = ambient ? Clamp255((d + settings.ambientLight) * 255) : Clamp255(d * 255);
    }
}

}  // namespace

PixelRect Render(G3DObject &model, const RenderSettings &settings, const RenderTarget &target,
                 Recording *recording) {
    BITMAP *bitmap = target.bitmap;
    // Starts inside out for GrowRectangle to widen; when nothing is drawn it is returned that way.
    PixelRect drawn{bitmap->w, 0, bitmap->h, 0};
    UpdateTransforms(model, settings.viewMatrix);

    const int lightMode = settings.lightMode;
    const bool lit = lightMode == eFlat || lightMode == eGouraud || lightMode == eCelShading;
    const int depth = bitmap_color_depth(bitmap);
    const int unlitColour = makecol_depth(depth, unlitGrey, unlitGrey, unlitGrey);

    V3D_f corners[3] = {};
    V3D_f *cornerPointers[3] = {&corners[0], &corners[1], &corners[2]};
    const V3D_f *clipInput[3] = {&corners[0], &corners[1], &corners[2]};
    ClipBuffers clip;

    for (int g = 0; g < model.groupCount; ++g) {
        const Group &group = model.groups[g];
        BITMAP *texture = group.materialIndex == -1 ? nullptr : model.textures[group.materialIndex];
        const int type = POLYTYPE_ZBUF | (!texture ? POLYTYPE_FLAT : lit ? POLYTYPE_PTEX_LIT : POLYTYPE_PTEX);

        for (int k = 0; k < group.triangleCount; ++k) {
            Triangle &t = model.triangles[group.triangleIndices[k]];
            int codes[3];
            for (int i = 0; i < 3; ++i) {
                Vector3 p;
                MatrixTransformPoint(model.modelViewMatrix, model.posedVertices[t.vertexIndices[i]], p);
                corners[i].x = p.x;
                corners[i].y = p.y;
                corners[i].z = p.z;
                corners[i].u = t.u[i];
                corners[i].v = t.v[i];
                codes[i] = ClipCode(corners[i]);
            }
            // A bit shared by all three codes puts the whole triangle outside one plane. Codes 1,
            // 1 and 3 share a bit and are dropped; 1, 2 and 0 share none, but their OR is 3, so
            // that triangle is clipped below. BackFacing keeps its old value here and means
            // something only together with InView.
            if (codes[0] & codes[1] & codes[2]) {
                t.renderFlags &= ~InView;
                continue;
            }
            t.renderFlags |= InView;

            // Facing is decided on projected copies, since the clipper still needs the view-space
            // corners. A normal of exactly zero counts as back-facing.
            V3D_f projected[3] = {corners[0], corners[1], corners[2]};
            for (V3D_f &v : projected) Project(target.projection, v);
            if (polygon_z_normal_f(&projected[0], &projected[1], &projected[2]) < 0) {
                t.renderFlags &= ~BackFacing;
            } else {
                t.renderFlags |= BackFacing;
                // The flags are set before a back face is skipped, because OutlineLines starts
                // from these triangles.
                if (!settings.drawBackFaces) continue;
            }

            int fillColour = unlitColour;
            if (lit) {
                int c[3];
                CornerLight(settings, model, t, c);
                for (int i = 0; i < 3; ++i) corners[i].c = c[i];
                if (!texture) fillColour = makecol_depth(depth, c[0], c[0], c[0]);
            }

            V3D_f **polygon = cornerPointers;
            int n = 3;
            if (codes[0] | codes[1] | codes[2]) {
                n = clip.Clip(type, clipInput);
                if (n < 3) continue;
                polygon = clip.clippedPointers;
            }
            // A flat polygon takes its colour from its first vertex, which clipping may have
            // replaced, so this comes after it.
            if (!texture) polygon[0]->c = fillColour;

            bool drawable = true;
            for (int i = 0; i < n; ++i) {
                Project(target.projection, *polygon[i]);
                drawable = drawable && Drawable(*polygon[i], bitmap);
            }
            // One corner out of range drops the whole polygon, though its triangle stays InView.
            if (!drawable) continue;
            for (int i = 0; i < n; ++i) GrowRectangle(*polygon[i], bitmap, drawn);
            if (recording) {
                // An index, since the vector may move as it grows: a triangle, then a
                // four-cornered polygon, start at 0 and 3. The texture pointer is borrowed and
                // must stay valid until the last Replay.
                recording->polygons.push_back({type, texture, int(recording->vertices.size()), n});
                for (int i = 0; i < n; ++i) recording->vertices.push_back(*polygon[i]);
            }
            if (n == 3) {
                triangle3d_f(bitmap, type, texture, polygon[0], polygon[1], polygon[2]);
            } else {
                polygon3d_f(bitmap, type, texture, n, polygon);
            }
        }
    }
    return drawn;
}

// Neither sets nor clears a z-buffer, so what shows depends on the contents of Allegro's current
// one.
void Replay(BITMAP *bitmap, const Recording &recording) {
    V3D_f *pointers[ClipCapacity];
    // Allegro takes non-const vertices but only reads them.
    V3D_f *vertices = const_cast<V3D_f *>(recording.vertices.data());
    for (const Polygon &p : recording.polygons) {
        V3D_f *v = vertices + p.first;
        if (p.count == 3) {
            triangle3d_f(bitmap, p.type, p.texture, &v[0], &v[1], &v[2]);
        } else {
            for (int i = 0; i < p.count; ++i) pointers[i] = &v[i];
            polygon3d_f(bitmap, p.type, p.texture, p.count, pointers);
        }
    }
}

namespace {

constexpr float MaxScreenCoordinate = 4194304.0f;
constexpr float EdgeDepthTolerance = 1.003f;

// Keeps the casts to int below in range; NaN fails both comparisons.
bool Drawable(float v) { return v > -MaxScreenCoordinate && v < MaxScreenCoordinate; }

// Neighbours are one-based: 5 means triangles[4], and 0 an open edge, which is drawn. The caller
// asks only for back-facing triangles, so an edge shared with a front-facing one is found from one
// side, not twice.
bool DrawsEdgeTo(const G3DObject &model, int32_t neighbour) {
    if (neighbour == 0) return true;
    if (neighbour < 0 || neighbour > model.triangleCount) return false;
    const int32_t flags = model.triangles[neighbour - 1].renderFlags;
    return (flags & InView) && !(flags & BackFacing);
}

// q must lie on or beyond the plane. With p 2 short of it and q 6 beyond, t is 2 / 8 = 0.25.
void ClipToNearPlane(Vector3 &p, const Vector3 &q) {
    const float t = (NearPlane - p.z) / (q.z - p.z);
    p.x = p.x + t * (q.x - p.x);
    p.y = p.y + t * (q.y - p.y);
    p.z = NearPlane;
}

struct LineContext {
    const OutlineLine *line;
    BITMAP *zbuf;
    int width, height, depth;
    PixelRect *extent;
    bool depthTest;
};
// Carries the current line to LinePixel, as do_line has no parameter for it. It points at a local
// of DrawOutlineLines and is null outside that call.
LineContext *lineContext = nullptr;

void LinePixel(BITMAP *bitmap, int x, int y, int) {
    const LineContext &c = *lineContext;
    if (x < 0 || x >= c.width || y < 0 || y >= c.height) return;
    const OutlineLine &s = *c.line;
    const float zv = reinterpret_cast<const float *>(c.zbuf->line[y])[x];
    // The z-buffer holds 1 / z, and 0 where nothing was drawn, so lines over empty background skip
    // the test.
    if (zv != 0.0f && c.depthTest) {
        const int64_t dy = static_cast<int64_t>(s.y1) - y;
        const int64_t dx = static_cast<int64_t>(s.x1) - x;
        const float dist = std::sqrt(static_cast<float>(dy * dy + dx * dx));
        // Depth follows screen distance from the unshifted end: z1 100, dz 50, length 200 and a
        // pixel 40 away give 110.
        const float z = s.z1 + dist * s.dz / s.length;
        // The tolerance admits a line slightly behind a surface: at z 100 it compares 0.01003,
        // which passes a surface at 99.8 (0.01002) but not one at 99.5 (0.01005). The negated test
        // also rejects the NaN that a zero-length edge yields from 0 / 0.
        if (!(1.0f / z * EdgeDepthTolerance >= zv)) return;
    }
    if (c.depth == 16 || c.depth == 15)
        reinterpret_cast<uint16_t *>(bitmap->line[y])[x] = 0;
    else if (c.depth == 24)
        std::memset(bitmap->line[y] + 3 * x, 0, 3);
    else
        reinterpret_cast<uint32_t *>(bitmap->line[y])[x] = 0;
    if (PixelRect *e = c.extent) {
        if (x < e->left) e->left = x;
        if (x > e->right) e->right = x;
        if (y < e->top) e->top = y;
        if (y > e->bottom) e->bottom = y;
    }
}

}  // namespace

std::vector<OutlineLine> OutlineLines(const G3DObject &model, const Projection &projection, int width) {
    std::vector<OutlineLine> lines;
    for (int32_t t = 0; t < model.triangleCount; ++t) {
        const Triangle &triangle = model.triangles[t];
        if ((triangle.renderFlags & (InView | BackFacing)) != (InView | BackFacing)) continue;
        for (int e = 0; e < 3; ++e) {
            if (!DrawsEdgeTo(model, triangle.neighbours[e])) continue;
            const int32_t ia = triangle.vertexIndices[e];
            const int32_t ib = triangle.vertexIndices[(e + 1) % 3];
            if (ia < 0 || ia >= model.vertexCount || ib < 0 || ib >= model.vertexCount) continue;
            Vector3 a, b;
            MatrixTransformPoint(model.modelViewMatrix, model.posedVertices[ia], a);
            MatrixTransformPoint(model.modelViewMatrix, model.posedVertices[ib], b);
            const bool aNear = !(a.z >= NearPlane), bNear = !(b.z >= NearPlane);
            if (aNear && bNear) continue;
            if (aNear) ClipToNearPlane(a, b);
            if (bNear) ClipToNearPlane(b, a);
            const float xa = a.x * (1.0f / a.z) * projection.xScale + projection.xOffset;
            const float ya = a.y * (1.0f / a.z) * projection.yScale + projection.yOffset;
            const float xb = b.x * (1.0f / b.z) * projection.xScale + projection.xOffset;
            const float yb = b.y * (1.0f / b.z) * projection.yScale + projection.yOffset;
            if (!Drawable(xa) || !Drawable(ya) || !Drawable(xb) || !Drawable(yb)) continue;
            OutlineLine line;
            line.x1 = static_cast<int>(xa);
            line.y1 = static_cast<int>(ya);
            line.z1 = a.z;
            line.length = std::sqrt((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya));
            line.dz = b.z - a.z;
            // Extra width goes sideways, alternately right and left: a width of 5 gives offsets 0,
            // 1, -1, 2, -2. Zero or less gives no lines.
            for (int i = 0; i < width; ++i) {
                const int o = i == 0 ? 0 : (i % 2 == 1) ? i / 2 + 1 : -(i / 2);
                if (!Drawable(xa + o) || !Drawable(xb + o)) continue;
                line.xa = static_cast<int>(xa + o);
                line.ya = static_cast<int>(ya);
                line.xb = static_cast<int>(xb + o);
                line.yb = static_cast<int>(yb);
                lines.push_back(line);
            }
        }
    }
    return lines;
}

void DrawOutlineLines(const RenderTarget &target, const std::vector<OutlineLine> &lines, PixelRect *extent,
                      bool depthTest) {
    BITMAP *bitmap = target.bitmap;
    BITMAP *zbuf = target.zBuffer;
    // LinePixel indexes both bitmap and z-buffer, so the smallest size rules. The z-buffer is read
    // even without the depth test.
    int width = target.width < bitmap->w ? target.width : bitmap->w;
    if (zbuf->w < width) width = zbuf->w;
    int height = target.height < bitmap->h ? target.height : bitmap->h;
    if (zbuf->h < height) height = zbuf->h;
    LineContext c{nullptr, zbuf, width, height, bitmap_color_depth(bitmap), extent, depthTest};
    lineContext = &c;
    for (const OutlineLine &line : lines) {
        c.line = &line;
        do_line(bitmap, line.xa, line.ya, line.xb, line.yb, 0, LinePixel);
    }
    lineContext = nullptr;
}

}  // namespace reference_pipeline
