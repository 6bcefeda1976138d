/*
 * Picks one texture file for a material and collects it, with any warnings, in lists the caller
 * owns; nothing is written to disk here. ForMaterial takes the material's image, from inside the
 * scene or from a file near the model, and falls back to a small plain-coloured image when there
 * is none or it cannot be used. An empty name returned by a lookup step means "try the next
 * choice". Add registers a result under a key for its source, so that materials sharing an image
 * or a colour share one output file.
 */
#include "importer/material_textures.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "formats/ms3d_format.h"
#include "model/names.h"

namespace solidar_importer {

namespace {

namespace fs = std::filesystem;

constexpr size_t MaxStoredName = solidar::Ms3dTextureField - 1;  // with a terminator
constexpr int ColourTextureSide = 8;
// 256 MB. The limit is checked before reading because ReadBytes loads the whole file into memory.
constexpr std::uintmax_t MaxImageFileBytes = 256u << 20;
// Larger images are scaled down, but only up to this: a 16384 x 16384 bitmap alone takes 1 GB.
constexpr int MaxSourceSide = 16384;

// The deleter tests for null because a shared_ptr made from a null pointer with its own deleter
// still calls that deleter. A failed Allegro call can thus be wrapped directly and tested
// afterwards.
std::shared_ptr<BITMAP> Own(BITMAP *bitmap) {
    return std::shared_ptr<BITMAP>(bitmap, [](BITMAP *b) {
        if (b) destroy_bitmap(b);
    });
}

// A 24-bit copy, at most MaxTextureSide a side: loadpng would write a 32-bit bitmap's
// unused byte as alpha.
std::shared_ptr<BITMAP> Opaque(BITMAP *image) {
    if (!image) return nullptr;
    // Each side is limited on its own, so an image that is only too wide is squeezed, not cropped.
    // Texture coordinates are fractions of the image and still hit the same spots.
    int w = std::min(image->w, MaxTextureSide), h = std::min(image->h, MaxTextureSide);
    BITMAP *copy = create_bitmap_ex(24, w, h);
    if (copy) stretch_blit(image, copy, 0, 0, image->w, image->h, 0, 0, w, h);
    return Own(copy);
}

bool StartsWith(const std::vector<uint8_t> &bytes, const char *magic, size_t n) {
    // The size is tested first so that short input is never read past its end. The cast matters
    // where char is signed: '\x89' is then -119 and would not equal the byte 137.
    return bytes.size() >= n && std::equal(magic, magic + n, bytes.begin(),
                                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}
bool IsPng(const std::vector<uint8_t> &bytes) { return StartsWith(bytes, "\x89PNG", 4); }

// The image through the plugin's checks of damaged files, with larger sides allowed; null
// when the plugin could not read it. Why it was refused is not told: the warning names the
// formats the plugin reads.
std::shared_ptr<BITMAP> Decode(const std::string &path, const std::string &ext) {
    std::string refusal;
    // ext must be in lower case with its dot, as External passes it; ".jpeg" is mapped here by
    // hand.
    solidar::ImageFormat format = ext == ".jpeg" ? solidar::ImageFormat::Jpg : solidar::ImageFormatOf(path.c_str());
    return Own(solidar::LoadCheckedImage(path.c_str(), format, MaxSourceSide, refusal));
}
std::shared_ptr<BITMAP> Decode(const std::vector<uint8_t> &bytes) {
    std::string refusal;
    return Own(solidar::LoadCheckedImage(bytes.data(), bytes.size(), MaxSourceSide, refusal));
}

bool ReadBytes(const std::string &path, std::vector<uint8_t> *bytes) {
    std::error_code code;
    // When the size cannot be read, file_size returns the largest uintmax_t, so that case is
    // refused by the same comparison.
    if (!fs::is_regular_file(path, code) || fs::file_size(path, code) > MaxImageFileBytes) return false;
    std::ifstream stream(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// The file of that path but for the case of the letters of its name, or "".
std::string FindIgnoringCase(const std::string &candidate) {
    fs::path path(candidate);
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string wanted = solidar::LowerAscii(path.filename().string().c_str());
    std::error_code code;
    // A folder that cannot be opened sets code, the loop does not run and the answer is "".
    fs::directory_iterator entries(folder, code), end;
    for (; !code && entries != end; entries.increment(code)) {
        if (solidar::LowerAscii(entries->path().filename().string().c_str()) != wanted) continue;
        // Built from the path as given, not from the "." searched instead of an empty folder, so
        // "skin.png" can give "Skin.PNG" without "./" before it. Only the last part of the path
        // may differ in case; folders must match as the file system sees them.
        if (fs::is_regular_file(entries->path(), code)) return (path.parent_path() / entries->path().filename()).string();
    }
    return "";
}

}  // namespace

TextureCollector::TextureCollector(const aiScene &scene, const std::string &input, std::string stem,
                                   std::vector<TextureFile> *files, std::vector<std::string> *warnings)
    : scene_(scene), inputFolder_(fs::path(input).parent_path().string()), inputStem_(fs::path(input).stem().string()),
      stem_(std::move(stem)), files_(files), warnings_(warnings) {
    // Left empty for a model named without a folder: a lone "/" would make its textures paths from
    // the root.
    if (!inputFolder_.empty()) inputFolder_ += "/";
}

std::string TextureCollector::ForMaterial(unsigned material) {
    const aiMaterial &m = *scene_.mMaterials[material];
    std::string where = "material " + Quoted(m.GetName().C_Str());
    aiString path;
    // path is filled by the first call that succeeds, so a diffuse texture wins over a base colour
    // one. With neither, path stays empty.
    bool textured = m.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
                    m.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS;
    WarnOfOtherTextures(where, m, path);
    if (textured) {
        std::pair<const aiTexture *, int> embedded = scene_.GetEmbeddedTextureAndIndex(path.C_Str());
        std::string name = embedded.first ? Embedded(where, *embedded.first, embedded.second)
                                          : External(where, path.C_Str());
        if (!name.empty()) return name;
    }
    return Colour(m);
}

void TextureCollector::WarnOfOtherTextures(const std::string &where, const aiMaterial &material, const aiString &used) {
    std::vector<std::string> kinds;
    // Starts after aiTextureType_NONE, which is 0.
    for (int type = aiTextureType_DIFFUSE; type <= AI_TEXTURE_TYPE_MAX; ++type) {
        auto kind = static_cast<aiTextureType>(type);
        for (unsigned i = 0; i < material.GetTextureCount(kind); ++i) {
            aiString path;
            // The same image may be listed under two kinds, for instance as diffuse and as base
            // colour; it is in use, so it does not count as left out.
            if (material.GetTexture(kind, i, &path) != AI_SUCCESS || path == used) continue;
            std::string name = aiTextureTypeToString(kind);
            if (std::find(kinds.begin(), kinds.end(), name) == kinds.end()) kinds.push_back(name);
        }
    }
    if (kinds.empty()) return;
    std::string listed;
    for (const std::string &kind : kinds) listed += (listed.empty() ? "" : ", ") + solidar::LowerAscii(kind.c_str());
    warnings_->push_back(where + ": its further textures (" + listed +
                         ") are left out: the plugin draws one texture a material");
}

std::string TextureCollector::External(const std::string &where, const std::string &stored) {
    std::string path = stored;
    std::replace(path.begin(), path.end(), '\\', '/');
    // Tried in order. For models/hero.fbx a stored "C:\art\skin.png" becomes "C:/art/skin.png" and
    // gives "models/C:/art/skin.png", then "models/skin.png".
    std::vector<std::string> candidates;
    if (!path.empty() && path[0] == '/') candidates.push_back(path);
    candidates.push_back(inputFolder_ + path);
    candidates.push_back(inputFolder_ + fs::path(path).filename().string());  // an absolute path from another machine
    std::string found;
    std::error_code code;
    for (const std::string &candidate : candidates) {
        if (fs::is_regular_file(candidate, code)) {
            found = candidate;
            break;
        }
    }
    // Runs only after every candidate failed as spelled, so an exact match in a later place beats
    // a match by case in an earlier one.
    for (size_t i = 0; i < candidates.size() && found.empty(); ++i) found = FindIgnoringCase(candidates[i]);
    // assimp names a texture "$texture_dummy.bmp" where a Quake model names none: its skin
    // is then most likely the image of the model's own name beside it.
    if (found.empty() && !stored.empty() && stored[0] == '$') {
        for (const char *ext : {".png", ".bmp", ".pcx", ".tga", ".jpg"})
            if (found.empty()) found = FindIgnoringCase(inputFolder_ + inputStem_ + ext);
        if (!found.empty())
            warnings_->push_back(where + ": the file names no texture; " + Quoted(fs::path(found).filename().string()) +
                                 " beside it is taken");
    }
    if (found.empty()) {
        warnings_->push_back(where + ": texture " + Quoted(stored) + " not found; drawn in its diffuse colour");
        return "";
    }
    // The canonical path makes different spellings and symbolic links of one file share a key. The
    // prefix keeps it apart from the "*" keys of embedded textures and the "colour:" keys.
    std::string key = "file:" + fs::weakly_canonical(found, code).string();
    auto known = nameOfSource_.find(key);
    if (known != nameOfSource_.end()) return known->second;

    std::string ext = solidar::LowerAscii(fs::path(found).extension().string().c_str());
    std::vector<uint8_t> bytes;
    std::shared_ptr<BITMAP> image;
    // The decoded image serves to prove the file readable and to give its size; the bytes are kept
    // so that an image within the limit is passed on unchanged.
    if (ReadBytes(found, &bytes)) image = Decode(found, ext);
    if (!image) {
        warnings_->push_back(where + ": texture " + Quoted(stored) +
                             " is not an image the plugin reads (PNG, baseline JPEG, BMP, TGA, PCX, LBM); "
                             "drawn in its diffuse colour");
        return "";
    }
    std::string base = fs::path(found).stem().string();
    TextureFile file;
    if (image->w > MaxTextureSide || image->h > MaxTextureSide) {
        file.image = Opaque(image.get());
        if (!file.image) return "";
        warnings_->push_back(where + ": texture " + Quoted(stored) + " of " + std::to_string(image->w) + "x" +
                             std::to_string(image->h) + " scaled down to " + std::to_string(file.image->w) + "x" +
                             std::to_string(file.image->h) + " (the plugin reads at most " +
                             std::to_string(MaxTextureSide) + " pixels a side)");
        return Add(key, base + ".png", std::move(file));
    }
    file.bytes = std::move(bytes);
    return Add(key, base + (ext == ".jpeg" ? ".jpg" : ext), std::move(file));  // Allegro knows .jpg only
}

std::string TextureCollector::Embedded(const std::string &where, const aiTexture &texture, int index) {
    std::string key = "*" + std::to_string(index);
    auto known = nameOfSource_.find(key);
    if (known != nameOfSource_.end()) return known->second;
    std::string base = texture.mFilename.length > 0 ? fs::path(texture.mFilename.C_Str()).stem().string() : "";
    // For the stem "hero" and index 2 this gives "hero-texture2".
    if (base.empty()) base = stem_ + "-texture" + std::to_string(index);
    TextureFile file;
    if (texture.mHeight == 0) {  // a compressed image file of mWidth bytes
        const uint8_t *data = reinterpret_cast<const uint8_t *>(texture.pcData);
        std::vector<uint8_t> bytes(data, data + texture.mWidth);
        std::shared_ptr<BITMAP> image = Decode(bytes);
        if (!image) {
            warnings_->push_back(where + ": embedded texture " + std::to_string(index) + " (" + texture.achFormatHint +
                                 ") is not an image the plugin reads; drawn in its diffuse colour");
            return "";
        }
        // The name added below ends in ".png", so only PNG bytes may be kept as they are. Other
        // formats, and images too large, are encoded anew from the bitmap.
        if (IsPng(bytes) && image->w <= MaxTextureSide && image->h <= MaxTextureSide)
            file.bytes = std::move(bytes);
        else
            file.image = Opaque(image.get());
    } else {  // mWidth x mHeight texels
        BITMAP *image = create_bitmap_ex(24, static_cast<int>(texture.mWidth), static_cast<int>(texture.mHeight));
        if (image) {
            for (unsigned y = 0; y < texture.mHeight; ++y)
                for (unsigned x = 0; x < texture.mWidth; ++x) {
                    // Texels are stored row by row; their alpha is dropped, as the bitmap has 24
                    // bits.
                    const aiTexel &t = texture.pcData[y * texture.mWidth + x];
                    putpixel(image, static_cast<int>(x), static_cast<int>(y), makecol24(t.r, t.g, t.b));
                }
        }
        file.image = Opaque(image);
        if (image) destroy_bitmap(image);  // the copy is cut to the largest side the plugin reads
    }
    if (file.bytes.empty() && !file.image) return "";
    return Add(key, base + ".png", std::move(file));
}

std::string TextureCollector::Colour(const aiMaterial &material) {
    // This grey stays when the material has neither colour: 0.6 * 255 + 0.5 = 153.5, cut to 153,
    // so the key is "colour:999999" and the file "hero-colour-999999.png" for the stem "hero".
    aiColor4D colour(0.6f, 0.6f, 0.6f, 1);
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, colour) != AI_SUCCESS) material.Get(AI_MATKEY_BASE_COLOR, colour);
    // Clamping keeps a channel within 0 to 255, so it prints as exactly two hex digits and the
    // three fit hex with the terminator.
    auto channel = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
    int r = channel(colour.r), g = channel(colour.g), b = channel(colour.b);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", r, g, b);
    std::string key = std::string("colour:") + hex;
    auto known = nameOfSource_.find(key);
    if (known != nameOfSource_.end()) return known->second;
    TextureFile file;
    file.image = Own(create_bitmap_ex(24, ColourTextureSide, ColourTextureSide));
    if (!file.image) return "";
    clear_to_color(file.image.get(), makecol24(r, g, b));
    return Add(key, stem_ + "-colour-" + hex + ".png", std::move(file));
}

std::string TextureCollector::UniqueName(const std::string &wanted) {
    // A name too long for the model's texture field is replaced by one made from the stem, keeping
    // the extension.
    fs::path path(wanted.size() > MaxStoredName ? stem_ + "-texture" + fs::path(wanted).extension().string() : wanted);
    std::string name = path.string();
    for (int n = 2;; ++n) {
        bool taken = std::any_of(files_->begin(), files_->end(),
                                 [&](const TextureFile &f) {
                                     // Compared without case, since "Skin.png" and "skin.png"
                                     // would overwrite each other on a file system that ignores
                                     // case.
                                     return solidar::LowerAscii(f.name.c_str()) == solidar::LowerAscii(name.c_str());
                                 });
        if (!taken) return name;
        // Built from path, not from the last name tried, so the series runs skin.png, skin-2.png,
        // skin-3.png.
        name = path.stem().string() + "-" + std::to_string(n) + path.extension().string();
    }
}

std::string TextureCollector::Add(const std::string &key, const std::string &wanted, TextureFile file) {
    file.name = UniqueName(wanted);
    // The name must be recorded before file is moved from. It is the final, unique name, which
    // later materials with the same key get back.
    nameOfSource_[key] = file.name;
    files_->push_back(std::move(file));
    return files_->back().name;
}

}  // namespace solidar_importer
