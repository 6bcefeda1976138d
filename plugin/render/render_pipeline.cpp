#include "render/render_pipeline.h"

#include <allegro.h>

#include <algorithm>
#include <limits>

#include "camera/projection.h"
#include "render/lighting.h"
#include "render/view_volume.h"

namespace solidar {

namespace {

// Untextured faces without light: a grey that shows on dark and light rooms alike.
constexpr int unlitGrey = 160;

// z keeps the view-space depth, which the z-buffer and perspective texturing need.
void Project(const Projection &projection, V3D_f &v) {
    ProjectToScreen(projection, v.x, v.y, v.z, v.x, v.y);
}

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
    PixelRect drawn{bitmap->w, 0, bitmap->h, 0};
    UpdateTransforms(model, settings.viewMatrix);

    // Chosen once: modes above 3 have no light values and draw as eDisable does.
    const CornerLight light = CornerLightFor(settings.lightMode);
    const int depth = bitmap_color_depth(bitmap);
    const int unlitColour = makecol_depth(depth, unlitGrey, unlitGrey, unlitGrey);

    V3D_f corners[3] = {};
    V3D_f *cornerPointers[3] = {&corners[0], &corners[1], &corners[2]};
    const V3D_f *clipInput[3] = {&corners[0], &corners[1], &corners[2]};
    ClipBuffers clip;

    for (int g = 0; g < model.groupCount; ++g) {
        const Group &group = model.groups[g];
        BITMAP *texture = group.materialIndex == -1 ? nullptr : model.textures[group.materialIndex];
        const int type = POLYTYPE_ZBUF | (!texture ? POLYTYPE_FLAT
                                          : light  ? POLYTYPE_PTEX_LIT
                                                   : POLYTYPE_PTEX);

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

            // Corners at or behind the eye project to meaningless points; the test
            // still decides, as the outline pass expects.
            V3D_f projected[3] = {corners[0], corners[1], corners[2]};
            for (V3D_f &v : projected) Project(target.projection, v);
            if (polygon_z_normal_f(&projected[0], &projected[1], &projected[2]) < 0) {
                t.renderFlags &= ~BackFacing;
            } else {
                t.renderFlags |= BackFacing;
                if (!settings.drawBackFaces) continue;
            }

            int fillColour = unlitColour;
            if (light) {
                int c[3];
                light(settings, model, t, c);
                for (int i = 0; i < 3; ++i) corners[i].c = c[i];
                if (!texture) fillColour = makecol_depth(depth, c[0], c[0], c[0]);
            }

            V3D_f **polygon = cornerPointers;
            int n = 3;
            if (codes[0] | codes[1] | codes[2]) {
                n = clip.Clip(type, clipInput);
                // Fewer than three corners cover no pixel.
                if (n < 3) continue;
                polygon = clip.clippedPointers;
            }
            // A flat polygon takes its colour from its first vertex, which clipping
            // may have made anew without one.
            if (!texture) polygon[0]->c = fillColour;

            bool drawable = true;
            for (int i = 0; i < n; ++i) {
                Project(target.projection, *polygon[i]);
                drawable = drawable && Drawable(*polygon[i], bitmap);
            }
            if (!drawable) continue;
            for (int i = 0; i < n; ++i) GrowRectangle(*polygon[i], bitmap, drawn);
            if (n == 3) {
                triangle3d_f(bitmap, type, texture, polygon[0], polygon[1], polygon[2]);
            } else {
                polygon3d_f(bitmap, type, texture, n, polygon);
            }
        }
    }
    return drawn;
}

}  // namespace solidar
