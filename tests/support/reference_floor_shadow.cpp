/*
 * Draws a model's shadow on the floor plane y = 0 the direct way, as a reference result. Each
 * posed vertex is slid along the light onto the floor and taken to view space; each triangle is
 * then culled, clipped if it crosses the view volume, projected and filled in one flat colour. The
 * rectangle covering the filled polygons is returned.
 */
#include "support/reference_floor_shadow.h"

#include <allegro.h>

#include <algorithm>
#include <vector>

#include "camera/projection.h"
#include "math/matrix3x4.h"
#include "render/flat_fill.h"
#include "render/floor_shadow.h"
#include "render/render_pipeline.h"
#include "render/view_volume.h"

namespace reference_floor_shadow {

using namespace solidar;

namespace {

struct Corner {
    float x, y, z;  // view space, on the floor
    // Zero means inside the view volume; only then are screenX and screenY set.
    int code;
    float screenX, screenY;
};

}  // namespace

// closed is indexed by a triangle's place in model.triangles, not its place in a group. The
// returned edges are inclusive.
PixelRect Draw(G3DObject &model, const RenderSettings &settings, const RenderTarget &target, const uint8_t *closed) {
    BITMAP *bitmap = target.bitmap;
    // Starts inside out, so it stays empty until a polygon grows it.
    PixelRect drawn{bitmap->w, 0, bitmap->h, 0};
    UpdateTransforms(model, settings.viewMatrix);
    const Vector3 fall = ShadowDirection(settings.globalLightDirection);
    // Sideways travel per unit of fall: with fall (1, 2, 0) slideX is 0.5, so a vertex at y = -10
    // lands 5 further along x.
    const float slideX = fall.x / fall.y;
    const float slideZ = fall.z / fall.y;
    std::vector<Corner> vertices(static_cast<size_t>(model.vertexCount));
    for (int32_t v = 0; v < model.vertexCount; ++v) {
        Vector3 world, view;
        MatrixTransformPoint(model.modelMatrix, model.posedVertices[v], world);
        // Up is negative y; a vertex at or below the floor keeps its x and z.
        const float height = world.y < 0 ? -world.y : 0.0f;
        const Vector3 floor{world.x + height * slideX, 0, world.z + height * slideZ};
        MatrixTransformPoint(settings.viewMatrix, floor, view);
        Corner &f = vertices[v];
        f.x = view.x;
        f.y = view.y;
        f.z = view.z;
        const V3D_f corner{view.x, view.y, view.z, 0, 0, 0};
        f.code = ClipCode(corner);
        if (f.code == 0) ProjectToScreen(target.projection, view.x, view.y, view.z, f.screenX, f.screenY);
    }

    const uint32_t marker = static_cast<uint32_t>(makecol_depth(bitmap_color_depth(bitmap), 0, 255, 0));
    V3D_f corners[3] = {};
    const V3D_f *clipInput[3] = {&corners[0], &corners[1], &corners[2]};
    ClipBuffers clip;
    float xs[ClipCapacity], ys[ClipCapacity], zs[ClipCapacity];

    for (int g = 0; g < model.groupCount; ++g) {
        const Group &group = model.groups[g];
        for (int k = 0; k < group.triangleCount; ++k) {
            const int32_t index = group.triangleIndices[k];
            const Triangle &t = model.triangles[index];
            const Corner *f[3] = {&vertices[t.vertexIndices[0]], &vertices[t.vertexIndices[1]],
                                  &vertices[t.vertexIndices[2]]};
            // A bit common to all three codes puts the whole triangle beyond one plane.
            if (f[0]->code & f[1]->code & f[2]->code) continue;
            int n = 3;
            if (f[0]->code | f[1]->code | f[2]->code) {
                for (int i = 0; i < 3; ++i) {
                    corners[i].x = f[i]->x;
                    corners[i].y = f[i]->y;
                    corners[i].z = f[i]->z;
                }
                // Clipping works in view space and can add corners, so every resulting corner is
                // projected afresh.
                n = clip.Clip(POLYTYPE_FLAT, clipInput);
                if (n < 3) continue;
                for (int i = 0; i < n; ++i) {
                    const V3D_f &v = *clip.clippedPointers[i];
                    ProjectToScreen(target.projection, v.x, v.y, v.z, xs[i], ys[i]);
                    zs[i] = v.z;
                }
            } else {
                for (int i = 0; i < 3; ++i) {
                    xs[i] = f[i]->screenX;
                    ys[i] = f[i]->screenY;
                    zs[i] = f[i]->z;
                }
                const float turn = (xs[1] - xs[0]) * (ys[2] - ys[1]) - (xs[2] - xs[1]) * (ys[1] - ys[0]);
                // Corners (0,0), (10,0), (10,10) give turn = 100: dropped if closed, kept
                // otherwise. Reversed they give -100 and are kept either way. An open triangle is
                // dropped only at zero area.
                if (closed[index] ? !(turn < 0) : turn == 0) continue;
            }
            V3D_f projected[ClipCapacity];
            bool drawable = true;
            for (int i = 0; i < n; ++i) {
                projected[i] = V3D_f{xs[i], ys[i], zs[i], 0, 0, 0};
                drawable = drawable && Drawable(projected[i], bitmap);
            }
            // One undrawable corner rejects the whole polygon, before it can widen the rectangle.
            if (!drawable) continue;
            for (int i = 0; i < n; ++i) GrowRectangle(projected[i], bitmap, drawn);
            FillConvexPolygon(bitmap, target.width, target.height, xs, ys, n, marker);
        }
    }
    if (drawn.Empty()) return drawn;
    // Polygons may reach past the target: edges -5 and 330 on a 320-wide target become 0 and 319.
    return PixelRect{std::max(drawn.left, 0), std::min(drawn.right, target.width - 1), std::max(drawn.top, 0),
                     std::min(drawn.bottom, target.height - 1)};
}

}  // namespace reference_floor_shadow
