// A character's shadow on the floor: the posed mesh pressed flat onto the plane y = 0 along
// the light, drawn into the character's own picture beneath the model.
#pragma once

#include <cstdint>
#include <memory>

#include "math/vector3.h"
#include "model/g3d_object.h"
#include "render/edge_fill.h"
#include "render/render_settings.h"
#include "render/render_target.h"

namespace solidar {

enum ShadowMode : uint8_t { eShadowOff = 0, eShadowProjected = 1 };

struct ShadowSettings {
    uint8_t shadowMode = eShadowOff;
    float shadowStrength = 0.5f;  // 0 = no shadow, 1 = black
};

// A light travelling closer to the floor than this (sine of 30 degrees) would stretch a
// shadow far across the room: the shadow then falls straight down, as it does for a light
// that travels upward and for no light at all.
constexpr float LowestShadowLightSlope = 0.5f;

// The unit direction in which shadows fall (y down): the way the global light travels, or
// straight down (0, 1, 0).
Vector3 ShadowDirection(const Vector3 &lightDirection);

// A vertex of the model pressed onto the floor: in view space, its clip code, and where it
// lands on the screen when the code is 0.
struct FloorVertex {
    float x, y, z;
    int32_t code;
    float screenX, screenY;
    int32_t onScreen;  // 1 when code is 0 and the polygon fills take the screen point, else 0
    int32_t padding;   // to 32 bytes: a vertex is written as two runs of four
};

// Marks each triangle of the model (triangleCount entries) 1 when it belongs to a closed
// surface: linked through its neighbours to triangles whose every edge is shared. The faces
// of such a surface turned toward the light cover its whole shadow, as those turned away
// do, so half of them cast it. Allocates for the time of the call (run it at model load);
// 0 when memory is short, closed then unchanged.
int MarkClosedSurfaces(const G3DObject &model, uint8_t *closed);

// A face as the shadow walks them: its corners beside its number, so that a frame reads the
// faces in one run.
struct ShadowFace {
    int32_t corners[3];
    int32_t triangle;
};

// The shadow's working arrays, sized to a model when it is loaded, so that drawing it
// allocates nothing.
struct ShadowScratch {
    int32_t vertexCount = 0;    // the model's counts once sized; 0 when memory was short
    int32_t triangleCount = 0;
    std::unique_ptr<FloorVertex[]> vertices;  // one per vertex
    std::unique_ptr<ShadowFace[]> faces;      // every group's triangles, group by group
    int32_t faceCount = 0;
    std::unique_ptr<uint8_t[]> closed;        // one per triangle: MarkClosedSurfaces'
    // One per triangle: 0 when it casts nothing, else 1 + the side its image turns to.
    std::unique_ptr<uint8_t[]> casting;
    // Three per triangle, one per edge:
    std::unique_ptr<FillEdge[]> edges;
    EdgeFillScratch fill;
    // Bit k set when edge k of the edge's neighbour is marked as running back over it.
    std::unique_ptr<uint8_t[]> partnerEdges;
    // The edges as 4 x triangle + edge: first pairCount pairs, each edge the other's only
    // partner (the first joinedCount of them running between the same two vertices), then
    // every other edge once.
    std::unique_ptr<int32_t[]> edgeOrder;
    int32_t pairCount = 0, joinedCount = 0;
    std::unique_ptr<int32_t[]> edgeEnds;  // two per entry of edgeOrder: its first and second vertex
};

// Sizes the scratch to the model and marks its closed surfaces; 0 when memory is short or
// the model has 2^28 triangles or more (the counts are then 0 and the model casts no shadow).
int SizeShadowScratch(ShadowScratch &scratch, const G3DObject &model);

// Draws the shadow of the posed model, standing at its position in world space, into an
// empty part of the target with a marker colour and leaves the z-buffer alone, so that the
// model rendered afterwards covers it wherever the two meet. Call it before Render, with
// the scratch sized to the model and the target's fill rows to its screen (else nothing is
// drawn). Returns the rectangle of the shadow, clipped to the screen; empty when nothing
// was drawn.
PixelRect DrawFloorShadow(G3DObject &model, const RenderSettings &settings, const RenderTarget &target,
                          ShadowScratch &scratch);

// The pixel value of the shadow at depth: black with the strength as alpha at 32 bits,
// black at 15, 16 and 24 bits, where it fills only a dithered share of its pixels.
int ShadowPixel(int depth, float strength);

// Copies the rectangle r of the target into sprite (same depth) at column destX, row 0,
// turning DrawFloorShadow's marked pixels into the shadow: at 32 bits the model opaque,
// the shadow black at the strength as alpha and the rest transparent (alpha 0, the
// transparent colour), for an alpha-blended sprite; at other depths a 4x4 ordered dither
// of black and transparent pixels at the strength, counted from the screen's origin. A
// model pixel that would equal the shadow pixel moves to the next value, so that the
// shadow is told apart from the model by its pixel alone. A sprite of another depth than the
// target's is left alone.
void CopyWithShadow(const RenderTarget &target, const PixelRect &r, BITMAP *sprite, int destX, float strength);

// CopyWithShadow into a sprite whose other pixels it makes transparent, leaving r
// transparent in the target's bitmap and 0 in its z-buffer, all in one pass over the rows.
// A sprite of another depth is only made transparent: its pixels cannot hold the shadow.
void MoveWithShadow(const RenderTarget &target, const PixelRect &r, BITMAP *sprite, int destX, float strength);

}  // namespace solidar
