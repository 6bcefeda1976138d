#include "support/plugin_harness.h"

#include <allegro.h>

#include "authoring/authoring.h"

PluginHarness::PluginHarness(Screen screen, int engineVersion, Start start)
    : engine(screen.width, screen.height, screen.depth, engineVersion) {
    if (!engine.LoadPlugin(SOLIDAR_PLUGIN_PATH)) {
        ADD_FAILURE() << "cannot load " << SOLIDAR_PLUGIN_PATH << ": " << engine.LastError();
        return;
    }
    if (start == Started) engine.StartPlugin();
}

PluginHarness::~PluginHarness() {
    EXPECT_EQ(engine.UnusedSlotReport(), "") << "the plugin called engine slots it has no business with";
}

int CountPixels(BITMAP *bitmap, int colour) {
    int count = 0;
    for (int y = 0; y < bitmap->h; ++y) {
        for (int x = 0; x < bitmap->w; ++x) count += getpixel(bitmap, x, y) == colour ? 1 : 0;
    }
    return count;
}

int ColourOf(BITMAP *bitmap, int r, int g, int b) {
    return makecol_depth(bitmap_color_depth(bitmap), r, g, b);
}

BITMAP *FilledBitmap(int depth, int width, int height, int r, int g, int b) {
    BITMAP *bitmap = create_bitmap_ex(depth, width, height);
    clear_to_color(bitmap, makecol_depth(depth, r, g, b));
    return bitmap;
}

solidar_authoring::Ms3dModel SquareMs3d(float halfSize) {
    using namespace solidar_authoring;
    Ms3dModel model;
    const float h = halfSize;
    const Vec3 corners[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    for (const Vec3 &corner : corners) model.vertices.push_back(Ms3dVertex{corner, -1});
    const uint16_t faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}, {3, 2, 0}};  // both sides
    Ms3dGroup group;
    group.name = "square";
    for (const auto &face : faces) {
        Ms3dTriangle triangle;
        for (int k = 0; k < 3; ++k) triangle.vertexIndices[k] = face[k];
        group.triangleIndices.push_back(static_cast<uint16_t>(model.triangles.size()));
        model.triangles.push_back(triangle);
    }
    model.groups.push_back(group);
    return model;
}

bool WriteSquareModel(const std::string &path, float halfSize) {
    return solidar_authoring::WriteFile(path, solidar_authoring::WriteMs3d(SquareMs3d(halfSize)));
}
