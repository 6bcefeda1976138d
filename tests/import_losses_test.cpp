// What solidar import cannot carry into an MS3D model is named in a warning, one for each
// kind; textures are found whatever the case of their names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/import_fixtures.h"
#include "support/model_fixtures.h"

using namespace import_fixtures;

namespace {

// Imports sample models, and a small OBJ written for the purpose, through the Imported fixture and
// holds the model's whole warning list against the expected one. Vectors compare by length, order
// and text, so a missing, extra or repeated warning fails just as a changed word does. The first
// test runs through a table of files; the second makes its own and also looks at the texture that
// was loaded.
TEST(ImportLosses, EachKindOfDroppedDataIsWarnedOfOnce) {
    // Warnings stand in the order the importer gives them. The empty list of the last file checks
    // that an import can also pass without any.
    const struct {
        std::string file;
        std::vector<std::string> warnings;
    } cases[] = {
        {Models + "glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf",
         {"the morph targets (shape keys) of mesh \"Cube\" are left out: MS3D models move by joints only",
          "the vertex animation (morphing) of clip \"Square\" is left out: only joints' motion is kept"}},
        {Models + "Collada/kwxport_test_vcolors.dae",
         {"the vertex colours of mesh \"Box01-mesh\" are left out: the plugin colours triangles by their texture"}},
        {Models + "Collada/cube_with_2UVs.DAE",
         {"the further texture coordinate sets of mesh \"geom-Quader01\" are left out: the plugin draws with the first"}},
        {Models + "OBJ/testmixed.obj", {"42 points and lines left out: the plugin draws triangles only"}},
        {Models + "MD2/faerie.md2",
         {"the file's 198 frames of vertex animation are left out: the model is its first frame, without clips (MS3D "
          "models move by joints only)",
          "material \"DefaultMaterial\": texture \"$texture_dummy.bmp\" not found; drawn in its diffuse colour"}},
        {Models + "MD2/sydney.md2",
         {"the file's 198 frames of vertex animation are left out: the model is its first frame, without clips (MS3D "
          "models move by joints only)",
          "material \"DefaultMaterial\": the file names no texture; \"sydney.bmp\" beside it is taken"}},
        {Models + "Collada/duck.dae", {}},
    };
    for (const auto &c : cases) {
        Imported imported(c.file);
        EXPECT_EQ(imported.model.warnings, c.warnings) << c.file;
    }
}

// An OBJ material with a diffuse map named in capitals beside a file of small letters, and
// maps the plugin does not draw.
TEST(ImportLosses, TexturesAreFoundWhateverTheCaseAndFurtherOnesWarnedOf) {
    TempDir source;
    ASSERT_TRUE(model_fixtures::WriteTexture(source.File("skin.png"), 16, 16));
    ASSERT_TRUE(model_fixtures::WriteTexture(source.File("shine.png"), 16, 16));
    // Ks and bump are what the warning below calls specular and height. Both name shine.png, once
    // with a capital, yet one warning covers them.
    source.WriteText("m.mtl", "newmtl m\nKd 1 1 1\nmap_Kd SKIN.PNG\nmap_Ks shine.png\nmap_bump Shine.png\n");
    std::string obj = source.WriteText("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                                "usemtl m\nf 1/1 2/2 3/3\n");
    Imported imported(obj);
    EXPECT_EQ(imported.model.warnings,
              std::vector<std::string>{"material \"m\": its further textures (specular, height) are left out: the "
                                       "plugin draws one texture a material"});
    // Stops the test on any other count, since the lines below index the first texture.
    ASSERT_EQ(imported.model.textures.size(), 1u);
    // The name kept is that of the file on disk, not the SKIN.PNG the material asks for.
    EXPECT_EQ(imported.model.textures[0].name, "skin.png");
    ASSERT_NE(imported.object.textures[0], nullptr);
    EXPECT_EQ(imported.object.textures[0]->w, 16);
}

}  // namespace
