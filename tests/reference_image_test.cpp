// Reviewed pictures: each scene of tests/scenes/ is rendered by `solidar preview` through the
// real plugin and compared with its reference PNG in tests/reference/, within a small
// tolerance. SOLIDAR_UPDATE_REFERENCES=1 writes the rendered pictures as the new references
// instead (review them before committing).
#include <gtest/gtest.h>

#include <allegro.h>
#include <loadpng.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "authoring/authoring.h"
#include "support/model_fixtures.h"

namespace {

namespace fs = std::filesystem;
namespace authoring = solidar_authoring;
using model_fixtures::V;

constexpr int ChannelTolerance = 3;        // levels of 255 a channel may differ by
// The share is taken of the whole picture and the result is truncated: at 640x480 that is 614.4,
// so 614 pixels may exceed the tolerance and the 615th fails the test.
constexpr double OutlierFraction = 0.002;  // share of the pixels allowed beyond that
constexpr int ReportedPixels = 5;

const std::string SourceDir = SOLIDAR_SOURCE_DIR;

// Unset, empty and exactly "0" mean comparing. Other values switch to updating, so even "no" or
// "00" overwrites the references.
bool UpdatingReferences() {
    const char *value = std::getenv("SOLIDAR_UPDATE_REFERENCES");
    return value && *value && std::string(value) != "0";
}

// --- Authored assets the scenes name ---------------------------------------------------------

// A 64x64 checkerboard of 8-pixel squares, cream and teal, with a red corner square so
// that a mirrored or turned texture shows.
bool WriteChecker(const std::string &path) {
    // The depth is given explicitly so that the pixels match the makecol24 values below whatever
    // colour depth Allegro is currently set to.
    BITMAP *bitmap = create_bitmap_ex(24, 64, 64);
    if (!bitmap) return false;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Integer division numbers the squares, and an even sum is cream. Pixel (20, 9) lies
            // in square (2, 1), sum 3, so it is teal.
            bool light = ((x / 8) + (y / 8)) % 2 == 0;
            int colour = light ? makecol24(235, 210, 160) : makecol24(40, 120, 140);
            if (x < 8 && y < 8) colour = makecol24(200, 40, 40);
            putpixel(bitmap, x, y, colour);
        }
    }
    // save_png returns 0 on success. The result is held in a variable so that the bitmap is
    // destroyed on failure as well.
    bool ok = save_png(path.c_str(), bitmap, nullptr) == 0;
    destroy_bitmap(bitmap);
    return ok;
}

// Corners a, b, c with texture coordinates (s, t) each.
authoring::Ms3dTriangle CornerTriangle(uint16_t a, uint16_t b, uint16_t c, float sa, float ta, float sb,
                                       float tb, float sc, float tc) {
    authoring::Ms3dTriangle t;
    t.vertexIndices[0] = a, t.vertexIndices[1] = b, t.vertexIndices[2] = c;
    t.s[0] = sa, t.s[1] = sb, t.s[2] = sc;
    t.t[0] = ta, t.t[1] = tb, t.t[2] = tc;
    return t;
}

// Sphere and Figure both set their group's materialIndex to 0, so this must add the first material
// of the model. The texture is named relative to the model, and PrepareSceneFolder writes
// checker.png into the same folder.
void AddTexturedMaterial(authoring::Ms3dModel &model) {
    authoring::Ms3dMaterial material;
    material.name = "checker";
    material.texture = ".\\checker.png";
    model.materials.push_back(material);
}

// A closed sphere of the given radius around (0, cy, 0), vertices shared between all
// triangles (texture coordinates live on the corners), so normals are smooth.
authoring::Ms3dModel Sphere(float radius, float cy, int rings, int segments) {
    // Vertex order is the top pole at index 0, then rings - 1 rings of segments vertices each,
    // then the bottom pole. With 16 rings and 24 segments that makes 1 + 15 * 24 + 1 = 362
    // vertices, and 24 * (1 + 14 * 2 + 1) = 720 triangles. The indices are 16 bits wide, which
    // limits how fine a sphere can be.
    authoring::Ms3dModel model;
    const double pi = 3.141592653589793;
    model.vertices.push_back({V(0, cy + radius, 0), -1});  // top pole
    // The loop leaves out r = 0 and r = rings, where a whole ring would collapse into one point.
    // The poles are single vertices instead.
    for (int r = 1; r < rings; ++r) {
        double polar = pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            double azimuth = 2 * pi * s / segments;
            // Azimuth 0 points along +z and grows toward +x: with 24 segments, s = 6 is a quarter
            // turn and lies on +x.
            model.vertices.push_back({V(float(radius * std::sin(polar) * std::sin(azimuth)),
                                        float(cy + radius * std::cos(polar)),
                                        float(radius * std::sin(polar) * std::cos(azimuth))),
                                      -1});
        }
    }
    // Read before the pole is pushed, so the old size is the pole's index: 361 for 16 rings and 24
    // segments.
    const uint16_t bottom = static_cast<uint16_t>(model.vertices.size());
    model.vertices.push_back({V(0, cy - radius, 0), -1});
    // Index of vertex s on ring r, where r runs from 1 to rings - 1. The modulo joins the last
    // segment to the first: with 24 segments at(1, 24) is 1 again, and at(2, 3) is 1 + 24 + 3 =
    // 28.
    auto at = [&](int r, int s) { return static_cast<uint16_t>(1 + (r - 1) * segments + s % segments); };
    authoring::Ms3dGroup group;
    group.name = "sphere";
    group.materialIndex = 0;
    // The group refers to triangles by index, so the size has to be read before the push that
    // fills that slot.
    auto add = [&](const authoring::Ms3dTriangle &t) {
        group.triangleIndices.push_back(static_cast<uint16_t>(model.triangles.size()));
        model.triangles.push_back(t);
    };
    for (int s = 0; s < segments; ++s) {
        // On the last segment u1 is 1 while its vertex wraps round to column 0. One vertex
        // therefore carries both u = 0 and u = 1, depending on the triangle that uses it.
        float u0 = float(s) / segments, u1 = float(s + 1) / segments;
        float vTop = 1.0f / rings, vBottom = float(rings - 1) / rings;
        // The pole has no azimuth of its own, so each cap triangle gives it the u halfway between
        // its two ring corners. The corners run counter-clockwise seen from outside, as they do in
        // AddBox.
        add(CornerTriangle(0, at(1, s), at(1, s + 1), (u0 + u1) / 2, 0, u0, vTop, u1, vTop));
        for (int r = 1; r + 1 < rings; ++r) {
            float va = float(r) / rings, vb = float(r + 1) / rings;
            // The patch between two rings is split along the diagonal from (r, s) to (r + 1, s +
            // 1). Both triangles keep the counter-clockwise order.
            add(CornerTriangle(at(r, s), at(r + 1, s), at(r + 1, s + 1), u0, va, u0, vb, u1, vb));
            add(CornerTriangle(at(r, s), at(r + 1, s + 1), at(r, s + 1), u0, va, u1, vb, u1, va));
        }
        add(CornerTriangle(at(rings - 1, s), bottom, at(rings - 1, s + 1), u0, vBottom, (u0 + u1) / 2, 1,
                           u1, vBottom));
    }
    model.groups.push_back(group);
    AddTexturedMaterial(model);
    return model;
}

// A box from corner a to corner b, four corners of its own per face so that each face
// carries the top-left quarter of the texture (four by four squares).
void AddBox(authoring::Ms3dModel &model, authoring::Ms3dGroup &group, authoring::Vec3 a, authoring::Vec3 b) {
    // Each face: four corners counter-clockwise seen from outside.
    const authoring::Vec3 faces[6][4] = {
        {V(a.x, a.y, b.z), V(b.x, a.y, b.z), V(b.x, b.y, b.z), V(a.x, b.y, b.z)},  // +z
        {V(b.x, a.y, a.z), V(a.x, a.y, a.z), V(a.x, b.y, a.z), V(b.x, b.y, a.z)},  // -z
        {V(b.x, a.y, b.z), V(b.x, a.y, a.z), V(b.x, b.y, a.z), V(b.x, b.y, b.z)},  // +x
        {V(a.x, a.y, a.z), V(a.x, a.y, b.z), V(a.x, b.y, b.z), V(a.x, b.y, a.z)},  // -x
        {V(a.x, b.y, b.z), V(b.x, b.y, b.z), V(b.x, b.y, a.z), V(a.x, b.y, a.z)},  // +y
        {V(a.x, a.y, a.z), V(b.x, a.y, a.z), V(b.x, a.y, b.z), V(a.x, a.y, b.z)},  // -y
    };
    // A box adds 6 * 4 = 24 vertices and 12 triangles. Indices continue from what the model
    // already holds, so the second box of Figure starts at vertex 24.
    for (const auto &face : faces) {
        const uint16_t first = static_cast<uint16_t>(model.vertices.size());
        for (const authoring::Vec3 &corner : face) model.vertices.push_back({corner, -1});
        // The quad is cut along its first and third corners. The corners get (0, 0.5), (0.5, 0.5),
        // (0.5, 0) and (0, 0) in order, so the red square of the checker lands at the fourth
        // corner of every face.
        for (const authoring::Ms3dTriangle &t :
             {CornerTriangle(first, first + 1, first + 2, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0),
              CornerTriangle(first, first + 2, first + 3, 0, 0.5f, 0.5f, 0, 0, 0)}) {
            group.triangleIndices.push_back(static_cast<uint16_t>(model.triangles.size()));
            model.triangles.push_back(t);
        }
    }
}

// A figure standing on y = 0: a body box and a head box on top, 24 units tall.
authoring::Ms3dModel Figure() {
    authoring::Ms3dModel model;
    authoring::Ms3dGroup group;
    group.name = "figure";
    group.materialIndex = 0;
    AddBox(model, group, V(-5, 0, -3), V(5, 16, 3));
    AddBox(model, group, V(-3, 16, -3), V(3, 24, 3));
    model.groups.push_back(group);
    AddTexturedMaterial(model);
    return model;
}

// Writes the authored files and copies the scene folder into folder.
bool PrepareSceneFolder(const std::string &folder) {
    // With an error code, a scene directory that cannot be opened gives an empty iteration instead
    // of an exception. The loop is then skipped, and the check of error in the return statement
    // reports the failure.
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(SourceDir + "/tests/scenes", error)) {
        // copy_file accepts regular files only, so a subdirectory in tests/scenes makes the
        // preparation fail.
        if (!fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename(),
                          fs::copy_options::overwrite_existing, error))
            return false;
    }
    // The sphere has radius 10 and its centre at height 10, so it touches y = 0, the plane the
    // figure stands on.
    return !error && WriteChecker(folder + "/checker.png") &&
           authoring::WriteFile(folder + "/sphere.ms3d", authoring::WriteMs3d(Sphere(10, 10, 16, 24))) &&
           authoring::WriteFile(folder + "/figure.ms3d", authoring::WriteMs3d(Figure()));
}

// --- Comparison ------------------------------------------------------------------------------

struct Difference {
    int outliers = 0;      // pixels with a channel beyond the tolerance
    int largest = 0;       // largest channel difference seen
    int left = 0, right = -1, top = 0, bottom = -1;  // box around the outliers
    std::string examples;  // the first few outliers
};

// Both pictures must have the same size, which the test checks first: the loops follow the actual
// picture, and getpixel returns -1 outside a bitmap.
Difference Compare(BITMAP *actual, BITMAP *expected) {
    // Each bitmap's channels are unpacked with its own depth, so the comparison works on 0 to 255
    // levels even if the two depths differ.
    const int da = bitmap_color_depth(actual), de = bitmap_color_depth(expected);
    Difference d;
    // Left and top start past the last column and row, so the first outlier replaces them. Without
    // outliers the box stays inverted.
    d.left = actual->w;
    d.top = actual->h;
    for (int y = 0; y < actual->h; ++y) {
        for (int x = 0; x < actual->w; ++x) {
            int a = getpixel(actual, x, y), e = getpixel(expected, x, y);
            int channels[3][2] = {{getr_depth(da, a), getr_depth(de, e)},
                                  {getg_depth(da, a), getg_depth(de, e)},
                                  {getb_depth(da, a), getb_depth(de, e)}};
            int worst = 0;
            // A pixel is judged by its worst channel, not by a sum: (200, 100, 50) against (203,
            // 96, 50) differs by 3, 4 and 0, so it is an outlier at 4.
            for (const auto &c : channels) worst = std::max(worst, std::abs(c[0] - c[1]));
            // Updated before the tolerance check, so it also covers differences small enough to
            // pass.
            d.largest = std::max(d.largest, worst);
            if (worst <= ChannelTolerance) continue;
            // The increment happens for every outlier, while only the first five are described.
            if (d.outliers++ < ReportedPixels) {
                std::ostringstream text;
                text << "  (" << x << ", " << y << "): rendered (" << channels[0][0] << ", " << channels[1][0] << ", "
                     << channels[2][0] << "), reference (" << channels[0][1] << ", " << channels[1][1] << ", "
                     << channels[2][1] << ")\n";
                d.examples += text.str();
            }
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
        }
    }
    return d;
}

// A file that cannot be opened gives an empty string, so a failure message can use the result
// directly.
std::string ReadText(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

struct Picture {
    const char *name;  // tests/scenes/NAME.json against tests/reference/NAME.png
};

// googletest finds this overload through the namespace of Picture and shows the scene name instead
// of the raw bytes of the struct.
void PrintTo(const Picture &p, std::ostream *os) { *os << p.name; }

class ReferenceImage : public testing::TestWithParam<Picture> {};

TEST_P(ReferenceImage, RenderedSceneMatchesReviewedPicture) {
    const std::string name = GetParam().name;
    // Must come before PrepareSceneFolder, which already creates a bitmap and saves a PNG in this
    // process.
    model_fixtures::InitAllegroForTextures();
    TempDir folder;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(PrepareSceneFolder(folder.path()));

    const std::string rendered = folder.File(name + ".png");
    // The single quotes keep paths with spaces in one piece for the shell. The tool's stderr goes
    // to a file so that the assertion below can quote it.
    const std::string command = std::string("'") + SOLIDAR_TOOL_PATH + "' preview '" + folder.File(name + ".json") +
                                "' -o '" + rendered + "' 2>'" + folder.File("stderr") + "'";
    // std::system returns a wait status, whose exit code is meaningful only after a normal exit,
    // hence WIFEXITED first.
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(folder.File("stderr"));

    const std::string reference = SourceDir + "/tests/reference/" + name + ".png";
    // Updating returns before any comparison, so it passes for whatever picture was rendered.
    if (UpdatingReferences()) {
        std::error_code error;
        fs::copy_file(rendered, reference, fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << reference << ": " << error.message();
        std::printf("wrote %s\n", reference.c_str());
        return;
    }

    BITMAP *actual = load_bitmap(rendered.c_str(), nullptr);
    BITMAP *expected = load_bitmap(reference.c_str(), nullptr);
    // FAIL returns from the test, so the bitmap that did load has to be freed before it.
    if (!actual || !expected) {
        if (actual) destroy_bitmap(actual);
        if (expected) destroy_bitmap(expected);
        FAIL() << (actual ? reference + ": cannot read the reference (SOLIDAR_UPDATE_REFERENCES=1 writes it)"
                          : rendered + ": cannot read the rendered picture");
    }
    // ADD_FAILURE records the failure and carries on, so both branches reach the destroy_bitmap
    // calls at the end.
    if (actual->w != expected->w || actual->h != expected->h) {
        ADD_FAILURE() << "rendered " << actual->w << "x" << actual->h << ", reference " << expected->w << "x"
                      << expected->h;
    } else {
        Difference d = Compare(actual, expected);
        const int allowed = static_cast<int>(OutlierFraction * actual->w * actual->h);
        if (d.outliers > allowed) {
            // Keep the rendered picture for a look.
            std::string kept = (fs::temp_directory_path() / ("solidar-" + name + "-rendered.png")).string();
            // A failed copy must not hide the comparison result, so its error is not checked. The
            // name is fixed per scene, and a later failure overwrites the earlier picture.
            std::error_code ignored;
            fs::copy_file(rendered, kept, fs::copy_options::overwrite_existing, ignored);
            ADD_FAILURE() << d.outliers << " pixels differ by more than " << ChannelTolerance << " levels (at most "
                          << allowed << " may), largest difference " << d.largest << ", within x " << d.left << " to "
                          << d.right << " and y " << d.top << " to " << d.bottom << ":\n"
                          << d.examples << "rendered picture kept as " << kept;
        }
    }
    destroy_bitmap(actual);
    destroy_bitmap(expected);
}

// The last argument names each case after its scene. googletest requires these names to be unique
// and made of letters, digits and underscores, which limits how a new scene may be called.
INSTANTIATE_TEST_SUITE_P(Scenes, ReferenceImage,
                         testing::Values(Picture{"jeep_fixed"}, Picture{"light_flat"}, Picture{"light_gouraud"},
                                         Picture{"light_cel"}, Picture{"light_colour"}, Picture{"camera_outline"}),
                         [](const testing::TestParamInfo<Picture> &tested) { return std::string(tested.param.name); });

}  // namespace
