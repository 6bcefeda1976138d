// Seed corpora for every fuzz target, from the sample assets, assimp's test models and
// textures and the models the authoring writers and test fixtures make:
//
//   solidar_fuzz_seeds SAMPLES OUT     (SAMPLES: what solidar_make_samples wrote)
//
// writes OUT/<target>/ for each target of fuzz/, in the input layout that target reads.
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "authoring/authoring.h"
#include "model/allegro_startup.h"
#include "model/g3d_object.h"
#include "support/model_fixtures.h"

namespace fs = std::filesystem;
namespace au = solidar_authoring;
using Bytes = std::vector<uint8_t>;

namespace {

const char *const AssimpModels = "/usr/share/assimp/models/MS3D";
const char *const AssimpTextures = "/usr/share/assimp/models";
constexpr uintmax_t LargestTexture = 40000;  // a seed stays small enough to mutate quickly

Bytes Read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

void AppendLength(Bytes &out, size_t n, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(n >> (8 * i)));
}

// The .ms3d files of the samples and of assimp's test models.
std::vector<fs::path> Ms3dFiles(const fs::path &samples) {
    std::vector<fs::path> files;
    for (const fs::path &folder : {samples, fs::path(AssimpModels)}) {
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".ms3d") files.push_back(entry.path());
    }
    return files;
}

// An MS3D file with the name in its first texture field replaced (the field is 128 bytes
// from where the stored name starts).
Bytes WithTexture(Bytes model, const std::string &stored, const std::string &replacement) {
    auto at = std::search(model.begin(), model.end(), stored.begin(), stored.end());
    if (at != model.end()) {
        std::fill(at, at + 128, 0);
        std::copy(replacement.begin(), replacement.end(), at);
    }
    return model;
}

// The sample figure as an EMD model with its skeleton: pivots are the joints' bind
// positions (offsets summed down the chain), every triangle of its first group's material.
// At most maxTriangles triangles, so that the model fits a 16-bit length. The skeleton turns
// about y, or with moving the translations and scales too and turning about every axis.
void FigureAsEmd(const fs::path &ms3d, size_t maxTriangles, bool moving, Bytes &emd, Bytes &esq) {
    solidar::G3DObject figure;
    if (figure.LoadModel(ms3d.c_str()) != 1) return;
    au::EmdModel model;
    model.textures = {"skin.png"};
    std::vector<int16_t> bone(size_t(figure.vertexCount), -1);
    for (int j = 0; j < figure.jointCount; ++j)
        for (int n = 0; n < figure.joints[j].vertexCount; ++n) bone[size_t(figure.joints[j].vertexIndices[n])] = int16_t(j);
    for (int v = 0; v < figure.vertexCount; ++v) {
        const solidar::Vector3 &p = figure.posedVertices[v];
        model.vertices.push_back({au::Vec3{p.x, p.y, p.z}, bone[size_t(v)]});
    }
    const BITMAP *texture = figure.materialCount > 0 ? figure.textures[0] : nullptr;
    const float w = texture ? float(texture->w) : 1, h = texture ? float(texture->h) : 1;
    for (int t = 0; t < figure.triangleCount && size_t(t) < maxTriangles; ++t) {
        const solidar::Triangle &source = figure.triangles[t];
        au::EmdTriangle triangle;
        for (int k = 0; k < 3; ++k) {
            triangle.vertexIndices[k] = uint16_t(source.vertexIndices[k]);
            triangle.u[k] = source.u[k] / w;
            triangle.v[k] = source.v[k] / h;
        }
        model.triangles.push_back(triangle);
    }
    au::EsqSequence sequence;
    std::vector<au::Vec3> pivots;
    for (int j = 0; j < figure.jointCount; ++j) {
        const solidar::Joint &joint = figure.joints[j];
        au::Vec3 pivot{joint.position.x, joint.position.y, joint.position.z};
        if (joint.parent >= 0) {
            pivot.x += pivots[size_t(joint.parent)].x;
            pivot.y += pivots[size_t(joint.parent)].y;
            pivot.z += pivots[size_t(joint.parent)].z;
        }
        pivots.push_back(pivot);
        au::EsqJoint out;
        out.pivot = pivot;
        out.parent = int16_t(joint.parent);
        for (int f = 0; f < au::EsqFrameCount; ++f) {
            const float turn = float((f * 3 + j * 7) % 64 - 32);
            if (moving)
                out.frames.push_back({au::Vec3{float(f % 5), float(j % 3), -float(f % 7)},
                                      au::Vec3{1 + float(f % 4) / 8, 1, 1 - float(j % 3) / 8},
                                      au::Vec3{turn / 2, turn, float((f + j) % 16)}});
            else
                out.frames.push_back({au::Vec3{}, au::Vec3{1, 1, 1}, au::Vec3{0, turn, 0}});
        }
        sequence.joints.push_back(out);
    }
    emd = au::WriteEmd(model);
    esq = au::WriteEsq(sequence);
}

// A textured square facing the viewer from both sides, in one group, naming texture.
au::Ms3dModel TexturedSquare(const std::string &texture) {
    au::Ms3dModel model;
    model.vertices = {{{-30, -30, 0}, -1}, {{30, -30, 0}, -1}, {{30, 30, 0}, -1}, {{-30, 30, 0}, -1}};
    const uint16_t corners[4][3] = {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}, {3, 2, 0}};
    for (const auto &c : corners) {
        au::Ms3dTriangle t;
        for (int k = 0; k < 3; ++k) {
            t.vertexIndices[k] = c[k];
            t.s[k] = c[k] == 1 || c[k] == 2 ? 1.0f : 0.0f;
            t.t[k] = c[k] >= 2 ? 1.0f : 0.0f;
        }
        model.triangles.push_back(t);
    }
    model.groups = {{"square", {0, 1, 2, 3}, 0}};
    model.materials = {{"skin", texture}};
    return model;
}

// The sample texture (or, at small, a 16 x 16 piece of it) in the format of extension,
// through Allegro's writers.
Bytes TextureAs(const fs::path &png, const std::string &extension, bool small = false) {
    if (extension == ".lbm") return au::WriteIlbm(small ? 16 : 64, small ? 16 : 64);
    BITMAP *whole = load_bitmap(png.c_str(), nullptr);
    if (!whole) return {};
    BITMAP *bitmap = whole;
    if (small) {
        bitmap = create_bitmap(16, 16);
        blit(whole, bitmap, 96, 96, 0, 0, 16, 16);
        destroy_bitmap(whole);
    }
    const fs::path out = fs::temp_directory_path() / ("solidar-seed" + extension);
    save_bitmap(out.c_str(), bitmap, nullptr);
    destroy_bitmap(bitmap);
    Bytes bytes = Read(out);
    fs::remove(out);
    return bytes;
}

// The texture files among assimp's test models small enough to be seeds.
std::vector<fs::path> AssimpTextureFiles() {
    std::vector<fs::path> files;
    const std::vector<std::string> extensions = {".png", ".bmp", ".pcx", ".tga", ".jpg", ".jpeg", ".lbm"};
    std::error_code error;
    for (const auto &entry : fs::recursive_directory_iterator(AssimpTextures, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (entry.is_regular_file() && entry.file_size() <= LargestTexture &&
            std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Corpus {
    fs::path folder;
    int count = 0;
    void Add(const Bytes &seed) {
        if (seed.empty()) return;
        au::WriteFile((folder / ("seed-" + std::to_string(++count))).string(), seed);
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: solidar_fuzz_seeds SAMPLES OUT\n", stderr);
        return 2;
    }
    const fs::path samples = argv[1], out = argv[2];
    solidar::StartAllegro();
    set_color_depth(32);
    auto corpus = [&](const char *target) {
        fs::create_directories(out / target);
        return Corpus{out / target};
    };

    const std::vector<fs::path> ms3d = Ms3dFiles(samples);
    Corpus models = corpus("ms3d_model_fuzz"), animations = corpus("ms3d_animation_fuzz");
    for (const fs::path &file : ms3d) {
        models.Add(Read(file));
        animations.Add(Read(file));
    }
    for (const au::Ms3dModel &fixture : {TexturedSquare("skin.png"), model_fixtures::SquareMs3d(),
                                         model_fixtures::AnimatedSquareMs3d(5, 10), model_fixtures::MushroomMs3d()}) {
        models.Add(au::WriteMs3d(fixture));
        animations.Add(au::WriteMs3d(fixture));
    }

    Corpus shd = corpus("shd_fuzz");
    for (const auto &entry : fs::directory_iterator(samples))
        if (entry.path().extension() == ".shd") shd.Add(Read(entry.path()));
    shd.Add(au::WriteShd({0, 25, 50, 75, 100, -1, 300, 12}));
    shd.Add(au::WriteShd({}));
    shd.Add(au::WriteShd({255}));
    std::vector<int> ramp;
    for (int band = 0; band < 256; band += 3) ramp.push_back(band);
    shd.Add(au::WriteShd(ramp));

    // Every MS3D figure as an EMD model with its skeleton, whole (as far as a 16-bit length
    // allows) and cut to a few triangles, turning and moving.
    Bytes emd, esq;
    FigureAsEmd(samples / "hero.ms3d", 1200, false, emd, esq);
    Corpus emdCorpus = corpus("emd_fuzz"), esqCorpus = corpus("esq_fuzz");
    for (const fs::path &file : ms3d)
        for (size_t triangles : {size_t(1200), size_t(12)})
            for (bool moving : {false, true}) {
                Bytes model, skeleton;
                FigureAsEmd(file, triangles, moving, model, skeleton);
                if (model.empty() || model.size() > 0xFFFF) continue;
                Bytes emdSeed;
                AppendLength(emdSeed, model.size(), 2);
                Append(emdSeed, model);
                Append(emdSeed, skeleton);
                emdCorpus.Add(emdSeed);
                if (triangles == 12) esqCorpus.Add(skeleton);
            }
    au::EsqSequence chain;  // the three joints the target's model has, each moving its own way
    for (int j = 0; j < 3; ++j) {
        au::EsqJoint joint;
        joint.pivot = au::Vec3{0, float(j), 0};
        joint.parent = int16_t(j - 1);
        for (int f = 0; f < au::EsqFrameCount; f += 1 + j)
            joint.frames.push_back({au::Vec3{float(f % (j + 2)), 0, 0}, au::Vec3{1, 1 + float(j) / 4, 1},
                                    au::Vec3{float(f), float(-f * j), 0}});
        chain.joints.push_back(joint);
    }
    esqCorpus.Add(au::WriteEsq(chain));
    chain.joints.resize(1);
    esqCorpus.Add(au::WriteEsq(chain));

    // Render: control bytes, a 32-bit model length, the model, the texture.
    Corpus render = corpus("render_fuzz");
    const fs::path texture = samples / "hero.png";
    const Bytes hero = Read(samples / "hero.ms3d");
    const char *const extensions[] = {".png", ".bmp", ".pcx", ".tga", ".jpg", ".lbm"};
    uint8_t control = 0;
    auto add = [&](uint8_t kind, const Bytes &model, const Bytes &image) {
        Bytes seed = {uint8_t(kind | ((control << 1) & 0x7E)), uint8_t(control * 37), 128};
        ++control;
        AppendLength(seed, model.size(), 4);
        Append(seed, model);
        Append(seed, image);
        render.Add(seed);
    };
    for (const char *extension : extensions) {
        const std::string name = std::string("skin") + extension;
        add(0, WithTexture(hero, ".\\hero.png", name), TextureAs(texture, extension));
        add(0, au::WriteMs3d(TexturedSquare(name)), TextureAs(texture, extension, true));
    }
    add(1, emd, TextureAs(texture, ".png"));
    {
        // Found by this target: the figure with a few vertex bytes changed, drawn with its
        // back faces, has faces thinner than Allegro's fixed point, which its filler drew
        // from slopes it never set (valgrind's replay of this corpus sees it).
        Bytes model = WithTexture(hero, ".\\hero.png", "skin.jpg");
        const std::pair<size_t, uint8_t> edits[] = {{550, 246},   {7042, 157},  {8493, 50},  {9168, 255}, {9169, 255},
                                                    {30179, 195}, {84145, 51}, {111503, 1}, {111506, 2}};
        for (const auto &[offset, value] : edits)
            if (offset < model.size()) model[offset] = value;
        Bytes seed = {0x10, 0x28, 0x80};
        AppendLength(seed, model.size(), 4);
        Append(seed, model);
        Append(seed, TextureAs(texture, ".jpg"));
        render.Add(seed);
    }
    for (const fs::path &file : ms3d)
        if (file.filename() != "hero.ms3d") add(0, Read(file), Read(fs::path(AssimpModels) / "jeep1.jpg"));
    // Textures: a control byte naming the format, the file.
    Corpus textures = corpus("texture_fuzz");
    for (size_t format = 0; format < 6; ++format) {
        const char *const byFormat[] = {".bmp", ".lbm", ".pcx", ".tga", ".png", ".jpg"};
        for (bool small : {false, true}) {
            Bytes seed = {uint8_t(format | (small ? 8 : 0))};
            Append(seed, TextureAs(texture, byFormat[format], small));
            textures.Add(seed);
        }
    }
    // Paletted BMP, PCX and TGA images, as Allegro writes them from an 8-bit bitmap.
    set_color_depth(8);
    BITMAP *paletted = create_bitmap(8, 6);
    PALETTE palette;
    for (int i = 0; i < 256; ++i) palette[i] = RGB{uint8_t(i / 4), uint8_t(63 - i / 4), uint8_t(i % 64), 0};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) putpixel(paletted, x, y, (x * 7 + y * 3) & 255);
    for (uint8_t format : {0, 2, 3}) {
        const fs::path file = fs::temp_directory_path() / (std::string("solidar-seed-8") + (format == 0 ? ".bmp" : format == 2 ? ".pcx" : ".tga"));
        save_bitmap(file.c_str(), paletted, palette);
        Bytes seed = {format};
        Append(seed, Read(file));
        fs::remove(file);
        textures.Add(seed);
    }
    destroy_bitmap(paletted);
    set_color_depth(32);
    // Colour maps shorter than Allegro's palette: a 1-bit BMP of two colours and a
    // colour-mapped TGA of two, 4 x 2 pixels each.
    Bytes bmp = {0, 'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0};
    bmp.resize(1 + 54);
    for (uint8_t v : {0, 0, 0, 0, 200, 100, 50, 0, 0x60, 0, 0, 0, 0xF0, 0, 0, 0}) bmp.push_back(v);
    textures.Add(bmp);
    Bytes tga = {3, 0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 4, 0, 2, 0, 8, 0, 0, 0, 0, 200, 100, 50};
    for (uint8_t v : {0, 1, 1, 0, 1, 0, 0, 1}) tga.push_back(v);
    textures.Add(tga);
    // assimp's test textures, in both targets that read textures.
    const std::vector<std::string> byExtension = {".bmp", ".lbm", ".pcx", ".tga", ".png", ".jpg"};
    for (const fs::path &file : AssimpTextureFiles()) {
        std::string extension = file.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (extension == ".jpeg") extension = ".jpg";
        add(0, au::WriteMs3d(TexturedSquare("skin" + extension)), Read(file));
        Bytes seed = {uint8_t(std::find(byExtension.begin(), byExtension.end(), extension) - byExtension.begin())};
        Append(seed, Read(file));
        textures.Add(seed);
    }
    // Saved games: the target's own save restored whole, cut after its header and after its
    // settings, with a byte of the first object changed, and replaced by a bare header.
    Corpus saved = corpus("saved_game_fuzz");
    saved.Add({0, 0xFF, 0xFF});
    saved.Add({0, 16, 0});
    saved.Add({0, 87, 0});
    saved.Add({0, 0xFF, 0xFF, 92, 0, 7});
    Bytes header = {1, 'S', 'O', 'L', 'I', 'D', 'A', 'R', 'S', 1, 0, 0, 0, 16, 0, 0, 0};
    saved.Add(header);
    // The save cut at every few bytes, and one byte of it set to each of 0, 0x80 and 0xFF.
    for (int length = 0; length < 1024; length += 12) saved.Add({0, uint8_t(length), uint8_t(length >> 8)});
    for (int offset = 0; offset < 1024; offset += 6)
        saved.Add({0, 0xFF, 0xFF, uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset % 3 == 0 ? 0 : offset % 3 == 1 ? 0x80 : 0xFF)});
    // Found by this target: a wide outline and a pose far off the screen, each edge once
    // stepped point by point for millions of points.
    saved.Add({0xb2, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x74, 0xff, 0x74, 0xff, 0xff, 0xff,
               0x74, 0xff, 0xff, 0xff, 0xff, 0xc5, 0x74, 0x31, 0x43, 0x74, 0x74, 0xff, 0x35, 0x00, 0x7d, 0xff, 0xff, 0x2d,
               0xff, 0x74, 0xff, 0xff, 0xff, 0xff, 0xc5, 0x74, 0x33, 0x43, 0x74, 0x74, 0xff, 0x35, 0x00, 0x7d});
    std::printf("seeds in %s\n", out.c_str());
    return 0;
}
