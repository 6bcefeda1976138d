/*
 * Diverts a bitmap's 3-D polygon calls into a recording while still drawing them, then thins such
 * a recording to the polygons whose depth survives in the finished picture. The catcher swaps the
 * bitmap's table; the two catching functions append corners and a polygon entry, then call the
 * original table. The filter replays the recording one polygon at a time, comparing the z-buffer
 * before and after each, so it needs the buffers cleared first.
 */
#include "support/caught_polygons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace bench_scenes {

using reference_pipeline::Polygon;
using reference_pipeline::Recording;

namespace {

// Table entries are plain functions with no object passed in, so the active recording has to be
// reached through a global, which limits catching to one at a time.
Recording *catching = nullptr;
GFX_VTABLE *drawing = nullptr;  // the table the caught polygons go on to

void CatchTriangle(BITMAP *bmp, int type, BITMAP *texture, V3D_f *v1, V3D_f *v2, V3D_f *v3) {
    // The first index is the vertex count before the corners go in, so it must be taken ahead of
    // the insert.
    catching->polygons.push_back(Polygon{type, texture, int(catching->vertices.size()), 3});
    catching->vertices.insert(catching->vertices.end(), {*v1, *v2, *v3});
    // Going through bmp's own table here would land in this function again without end.
    drawing->triangle3d_f(bmp, type, texture, v1, v2, v3);
}

void CatchPolygon(BITMAP *bmp, int type, BITMAP *texture, int vc, V3D_f *vtx[]) {
    catching->polygons.push_back(Polygon{type, texture, int(catching->vertices.size()), vc});
    for (int i = 0; i < vc; ++i) catching->vertices.push_back(*vtx[i]);
    drawing->polygon3d_f(bmp, type, texture, vc, vtx);
}

// The pixels a polygon may write: its corners' box, a pixel wider each way, in the bitmap.
struct Box {
    int left, right, top, bottom;  // inclusive; empty when left > right
};

Box BoxOf(const V3D_f *v, int count, const BITMAP *bitmap) {
    float left = v[0].x, right = v[0].x, top = v[0].y, bottom = v[0].y;
    for (int i = 1; i < count; ++i) {
        left = std::min(left, v[i].x);
        right = std::max(right, v[i].x);
        top = std::min(top, v[i].y);
        bottom = std::max(bottom, v[i].y);
    }
    // Limits the float before the cast, since converting a far-off coordinate to int is undefined.
    // At width 640, x from 10.3 to 12.6 gives columns 9 to 14, and 700 to 720 gives just 639.
    auto clamp = [](float f, int high) { return int(std::max(-1.0f, std::min(float(high), f))); };
    return Box{std::max(clamp(std::floor(left), bitmap->w) - 1, 0), std::min(clamp(std::ceil(right), bitmap->w) + 1, bitmap->w - 1),
               std::max(clamp(std::floor(top), bitmap->h) - 1, 0), std::min(clamp(std::ceil(bottom), bitmap->h) + 1, bitmap->h - 1)};
}

}  // namespace

PolygonCatcher::PolygonCatcher(BITMAP *bitmap, Recording &recording)
    : bitmap_(bitmap), original_(bitmap->vtable), catching_(*bitmap->vtable) {
    // The rest of the copied table stays as it was, so other drawing is unaffected.
    catching_.triangle3d_f = CatchTriangle;
    catching_.polygon3d_f = CatchPolygon;
    catching = &recording;
    drawing = original_;
    bitmap_->vtable = &catching_;
}

PolygonCatcher::~PolygonCatcher() {
    bitmap_->vtable = original_;
    catching = nullptr;
    drawing = nullptr;
}

Recording PixelChangingPolygons(const Recording &recording, BITMAP *bitmap, BITMAP *zbuffer) {
    const int w = std::min(bitmap->w, zbuffer->w), h = std::min(bitmap->h, zbuffer->h);
    std::vector<int> lastWriter(size_t(w) * size_t(h), -1);
    std::vector<float> before;
    Recording one;
    for (size_t p = 0; p < recording.polygons.size(); ++p) {
        const Polygon &polygon = recording.polygons[p];
        const V3D_f *corners = recording.vertices.data() + polygon.first;
        const Box box = BoxOf(corners, polygon.count, bitmap);
        before.clear();
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) before.push_back(reinterpret_cast<float *>(zbuffer->line[y])[x]);
        one.polygons = {Polygon{polygon.type, polygon.texture, 0, polygon.count}};
        one.vertices.assign(corners, corners + polygon.count);
        reference_pipeline::Replay(bitmap, one);
        size_t k = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x, ++k)
                if (std::memcmp(&before[k], &reinterpret_cast<float *>(zbuffer->line[y])[x], sizeof(float)) != 0)
                    lastWriter[size_t(y) * size_t(w) + size_t(x)] = int(p);
    }
    // If polygon 0 writes two pixels, 1 covers both and 2 covers one of them, the last writers are
    // 1 and 2, and 0 is dropped.
    std::vector<bool> kept(recording.polygons.size(), false);
    for (int writer : lastWriter)
        if (writer >= 0) kept[size_t(writer)] = true;
    Recording changing;
    for (size_t p = 0; p < recording.polygons.size(); ++p) {
        if (!kept[p]) continue;
        const Polygon &polygon = recording.polygons[p];
        // Indices are rebased to the shorter vertex list: with 3, 4 and 3 corners and the middle
        // polygon dropped, the third's first goes from 7 to 3.
        changing.polygons.push_back(Polygon{polygon.type, polygon.texture, int(changing.vertices.size()), polygon.count});
        changing.vertices.insert(changing.vertices.end(), recording.vertices.begin() + polygon.first,
                                 recording.vertices.begin() + polygon.first + polygon.count);
    }
    return changing;
}

}  // namespace bench_scenes
