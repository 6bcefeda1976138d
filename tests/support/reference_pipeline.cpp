#include "support/reference_pipeline.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/matrix3x4.h"
#include "render/lighting.h"
#include "script/global_settings.h"

namespace reference_pipeline {

using namespace solidar;

namespace {

constexpr float nearPlane = 0.1f;
constexpr int clipCapacity = 23;
constexpr int unlitGrey = 160;

int ClipCode(const V3D_f &v) {
    int code = 0;
    if (v.x > -v.z && v.x > v.z) {
        code = 1;
    } else if (v.x < -v.z) {
        code = 2;
    }
    if (v.y > -v.z && v.y > v.z) {
        code |= 4;
    } else if (v.y < -v.z) {
        code |= 8;
    }
    if (v.z < nearPlane) code |= 16;
    return code;
}

void Project(V3D_f &v) {
    const float r = 1 / v.z;
    v.x = v.x * r * _persp_xscale_f + _persp_xoffset_f;
    v.y = v.y * r * _persp_yscale_f + _persp_yoffset_f;
}

void GrowRectangle(const V3D_f &v, int &left, int &right, int &top, int &bottom) {
    if (v.x < left) left = static_cast<int>(v.x);
    if (v.x > right) right = static_cast<int>(v.x);
    if (v.y < top) top = static_cast<int>(v.y);
    if (v.y > bottom) bottom = static_cast<int>(v.y);
}

float Diffuse(const Vector3 &n) {
    const Vector3 &l = GlobalSettings.globalLightDirection;
    return (n.x * l.x + n.y * l.y + n.z * l.z) * GlobalSettings.globalLightLevel;
}

void CornerLight(const G3DObject &model, const Triangle &t, float faceLight, int c[3]) {
    if (GlobalSettings.lightMode == eFlat) {
        c[0] = c[1] = c[2] = Clamp255((GlobalSettings.ambientLight + faceLight) * 255);
        return;
    }
    const bool ambient = GlobalSettings.lightMode == eGouraud;
    for (int i = 0; i < 3; ++i) {
        Vector3 n;
        MatrixTransformPoint(model.rotationMatrix, model.posedNormals[t.vertexIndices[i]], n);
        float d = Diffuse(n);
        if (d < 0) d = 0;
        c[i] = ambient ? Clamp255((d + GlobalSettings.ambientLight) * 255) : Clamp255(d * 255);
    }
}

}  // namespace

void Render(G3DObject &model, BITMAP *bitmap, int &left, int &right, int &top, int &bottom,
            Recording *recording) {
    left = bitmap->w;
    top = bitmap->h;
    right = 0;
    bottom = 0;
    model.UpdateTransforms();

    const int lightMode = GlobalSettings.lightMode;
    const bool lit = lightMode == eFlat || lightMode == eGouraud || lightMode == eCelShading;
    const int depth = bitmap_color_depth(bitmap);
    const int unlitColour = makecol_depth(depth, unlitGrey, unlitGrey, unlitGrey);

    V3D_f corners[3] = {};
    V3D_f *cornerPointers[3] = {&corners[0], &corners[1], &corners[2]};
    const V3D_f *clipInput[3] = {&corners[0], &corners[1], &corners[2]};
    V3D_f clipped[clipCapacity] = {};
    V3D_f scratch[clipCapacity] = {};
    V3D_f *clippedPointers[clipCapacity];
    V3D_f *scratchPointers[clipCapacity];
    int clipFlags[clipCapacity];
    for (int i = 0; i < clipCapacity; ++i) {
        clippedPointers[i] = &clipped[i];
        scratchPointers[i] = &scratch[i];
    }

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
            if (codes[0] & codes[1] & codes[2]) {
                t.renderFlags &= ~InView;
                continue;
            }
            t.renderFlags |= InView;

            V3D_f projected[3] = {corners[0], corners[1], corners[2]};
            for (V3D_f &v : projected) Project(v);
            if (polygon_z_normal_f(&projected[0], &projected[1], &projected[2]) < 0) {
                t.renderFlags &= ~BackFacing;
            } else {
                t.renderFlags |= BackFacing;
                if (!GlobalSettings.drawBackFaces) continue;
            }

            int fillColour = unlitColour;
            if (lit) {
                float faceLight = 0;
                if (lightMode == eFlat) {
                    Vector3 world[3];
                    for (int i = 0; i < 3; ++i)
                        MatrixTransformPoint(model.modelMatrix, model.posedVertices[t.vertexIndices[i]], world[i]);
                    faceLight = FaceLight(world[0], world[1], world[2]);
                }
                int c[3];
                CornerLight(model, t, faceLight, c);
                for (int i = 0; i < 3; ++i) corners[i].c = c[i];
                if (!texture) fillColour = makecol_depth(depth, c[0], c[0], c[0]);
            }

            V3D_f **polygon = cornerPointers;
            int n = 3;
            if (codes[0] | codes[1] | codes[2]) {
                n = clip3d_f(type, nearPlane, nearPlane, 3, clipInput, clippedPointers, scratchPointers, clipFlags);
                if (n < 3) continue;
                polygon = clippedPointers;
            }
            if (!texture) polygon[0]->c = fillColour;

            for (int i = 0; i < n; ++i) {
                Project(*polygon[i]);
                GrowRectangle(*polygon[i], left, right, top, bottom);
            }
            if (recording) {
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
}

void Replay(BITMAP *bitmap, const Recording &recording) {
    V3D_f *pointers[clipCapacity];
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

bool Drawable(float v) { return v > -MaxScreenCoordinate && v < MaxScreenCoordinate; }

bool DrawsEdgeTo(const G3DObject &model, int32_t neighbour) {
    if (neighbour == 0) return true;
    if (neighbour < 0 || neighbour > model.triangleCount) return false;
    const int32_t flags = model.triangles[neighbour - 1].renderFlags;
    return (flags & InView) && !(flags & BackFacing);
}

void ClipToNearPlane(Vector3 &p, const Vector3 &q) {
    const float t = (nearPlane - p.z) / (q.z - p.z);
    p.x = p.x + t * (q.x - p.x);
    p.y = p.y + t * (q.y - p.y);
    p.z = nearPlane;
}

struct LineContext {
    const OutlineLine *line;
    BITMAP *zbuf;
    int width, height, depth;
    Extent *extent;
};
LineContext *lineContext = nullptr;

void LinePixel(BITMAP *bitmap, int x, int y, int) {
    const LineContext &c = *lineContext;
    if (x < 0 || x >= c.width || y < 0 || y >= c.height) return;
    const OutlineLine &s = *c.line;
    const float zv = reinterpret_cast<const float *>(c.zbuf->line[y])[x];
    if (zv != 0.0f) {
        const int64_t dy = static_cast<int64_t>(s.y1) - y;
        const int64_t dx = static_cast<int64_t>(s.x1) - x;
        const float dist = std::sqrt(static_cast<float>(dy * dy + dx * dx));
        const float z = s.z1 + dist * s.dz / s.length;
        if (!(1.0f / z * EdgeDepthTolerance >= zv)) return;
    }
    if (c.depth == 16 || c.depth == 15)
        reinterpret_cast<uint16_t *>(bitmap->line[y])[x] = 0;
    else if (c.depth == 24)
        std::memset(bitmap->line[y] + 3 * x, 0, 3);
    else
        reinterpret_cast<uint32_t *>(bitmap->line[y])[x] = 0;
    if (Extent *e = c.extent) {
        if (x < e->left) e->left = x;
        if (x > e->right) e->right = x;
        if (y < e->top) e->top = y;
        if (y > e->bottom) e->bottom = y;
    }
}

}  // namespace

std::vector<OutlineLine> OutlineLines(const G3DObject &model, int width) {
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
            const bool aNear = !(a.z >= nearPlane), bNear = !(b.z >= nearPlane);
            if (aNear && bNear) continue;
            if (aNear) ClipToNearPlane(a, b);
            if (bNear) ClipToNearPlane(b, a);
            const float xa = a.x * (1.0f / a.z) * _persp_xscale_f + _persp_xoffset_f;
            const float ya = a.y * (1.0f / a.z) * _persp_yscale_f + _persp_yoffset_f;
            const float xb = b.x * (1.0f / b.z) * _persp_xscale_f + _persp_xoffset_f;
            const float yb = b.y * (1.0f / b.z) * _persp_yscale_f + _persp_yoffset_f;
            if (!Drawable(xa) || !Drawable(ya) || !Drawable(xb) || !Drawable(yb)) continue;
            OutlineLine line;
            line.x1 = static_cast<int>(xa);
            line.y1 = static_cast<int>(ya);
            line.z1 = a.z;
            line.length = std::sqrt((xb - xa) * (xb - xa) + (yb - ya) * (yb - ya));
            line.dz = b.z - a.z;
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

void DrawOutlineLines(BITMAP *bitmap, BITMAP *zbuf, int screenWidth, int screenHeight,
                      const std::vector<OutlineLine> &lines, Extent *extent) {
    LineContext c{nullptr, zbuf, screenWidth, screenHeight, bitmap_color_depth(bitmap), extent};
    lineContext = &c;
    for (const OutlineLine &line : lines) {
        c.line = &line;
        do_line(bitmap, line.xa, line.ya, line.xb, line.yb, 0, LinePixel);
    }
    lineContext = nullptr;
}

}  // namespace reference_pipeline
