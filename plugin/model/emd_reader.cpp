// .emd models (layout in formats/emd_format.h) with the skeleton of their .esq file.
#include <cstring>
#include <string>
#include <vector>

#include "formats/emd_format.h"
#include "formats/esq_format.h"
#include "model/model_build.h"
#include "model/value_bounds.h"

namespace solidar {

namespace {

// Reads vertices, triangles and material names into model; false for a damaged file.
bool ReadEmdMesh(ByteCursor &in, G3DObject &model, std::vector<std::string> &textureNames,
                 std::vector<int32_t> &boneIndices, std::vector<uint16_t> &materials) {
    uint8_t lastMaterial;
    if (!in.ReadU8(lastMaterial)) return false;
    // The byte is the last index, not a count: 0 means one material and 255 means 256, so there is
    // at least one.
    model.materialCount = lastMaterial + 1;
    textureNames.assign(model.materialCount, std::string());
    for (int32_t m = 0; m < model.materialCount; ++m) {
        if (!in.Fits(1, EmdTextureEntry)) return false;
        // Peek looks at the name's second character before ReadString moves past the entry.
        bool named = in.Peek()[1] != 0;  // an empty or one-character name means none
        std::string name;
        in.ReadString(EmdTextureEntry, name);
        if (named) textureNames[m] = name;
    }
    uint16_t unused;
    if (!in.ReadU16(unused) || !in.Skip(size_t(unused) * EmdUnusedRecord)) return false;

    uint16_t vertexCount;
    // Fits is checked before the arrays are made, so a count larger than the rest of the file
    // allocates nothing, and the reads in the loop need no checks of their own.
    if (!in.ReadU16(vertexCount) || !in.Fits(vertexCount, EmdVertexRecord)) return false;
    model.vertexCount = vertexCount;
    model.vertices.reset(new Vector3[vertexCount]);
    boneIndices.resize(vertexCount);
    for (int32_t v = 0; v < vertexCount; ++v) {
        int16_t bone = 0;
        in.ReadI16(bone);
        in.ReadVector3(model.vertices[v]);
        in.Skip(2);
        if (!SaneVector(model.vertices[v])) return false;
        // Kept as read, without a range check here; SetupJoints gets it once the skeleton is
        // known.
        boneIndices[v] = bone;
    }

    uint16_t triangleCount;
    if (!in.ReadU16(triangleCount) || !in.Fits(triangleCount, EmdTriangleRecord)) return false;
    model.triangleCount = triangleCount;
    model.triangles.reset(new Triangle[triangleCount]);
    materials.resize(triangleCount);
    for (int32_t t = 0; t < triangleCount; ++t) {
        Triangle &triangle = model.triangles[t];
        in.Skip(5);
        for (int32_t &corner : triangle.vertexIndices) {
            uint16_t index = 0;
            in.ReadU16(index);
            // With 100 vertices the highest corner accepted is 99; a file without vertices can
            // therefore have no triangles.
            if (index >= vertexCount) return false;
            corner = index;
        }
        in.Skip(1);
        // Not checked against materialCount: BuildMaterialGroups leaves out a triangle whose
        // material is too high.
        in.ReadU16(materials[t]);
        for (int k = 0; k < 3; ++k) {
            in.ReadF32(triangle.u[k]);
            in.ReadF32(triangle.v[k]);
            if (!SaneValue(triangle.u[k]) || !SaneValue(triangle.v[k])) return false;
        }
        triangle.renderFlags = 0;
    }
    return true;
}

// One group per material listing its triangles in file order; a triangle whose material
// is past the last belongs to none.
void BuildMaterialGroups(G3DObject &model, const std::vector<uint16_t> &materials) {
    model.groupCount = model.materialCount;
    model.groups.reset(new Group[model.groupCount]);
    // Counts first, so that each list is allocated at its exact size, then resets the count and
    // uses it again as the write position. With materials 0, 1, 0 the counts are 2 and 1, and the
    // last loop gives group 0 the triangles 0 and 2, and group 1 the triangle 1.
    for (uint16_t m : materials)
        if (m < model.groupCount) ++model.groups[m].triangleCount;
    for (int32_t g = 0; g < model.groupCount; ++g) {
        Group &group = model.groups[g];
        group.materialIndex = g;
        if (group.triangleCount > 0) group.triangleIndices.reset(new int32_t[group.triangleCount]);
        group.triangleCount = 0;
    }
    for (int32_t t = 0; t < model.triangleCount; ++t)
        if (materials[t] < model.groupCount) {
            Group &group = model.groups[materials[t]];
            group.triangleIndices[group.triangleCount++] = t;
        }
}

// The path with its extension (from the last '.') replaced by ".esq".
std::string SkeletonPath(const char *path) {
    // Only the last dot counts: "a.b.emd" gives "a.b.esq".
    std::string result(path);
    size_t dot = result.rfind('.');
    return result.substr(0, dot) + ".esq";
}

}  // namespace

// Builds everything in fresh and hands it over with AdoptModel only at the end, so that each
// return of 0 leaves the model already loaded as it was. With describeOnly it stops after the
// textures, before groups, normals and skeleton, and adopts nothing.
int G3DObject::LoadEMD(const char *path, ModelDescription *description, bool describeOnly) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, EmdMaxBytes, bytes)) {
        SetErrorMessage("G3DObject::LoadModel - Unable to open file: %s", path);
        return 0;
    }
    ByteCursor in(bytes);
    if (!in.Expect(EmdMagic)) {
        SetErrorMessage("G3DObject::LoadModel - Bad version file: %s", path);
        return 0;
    }
    G3DObject fresh{ScratchTag{}};
    fresh.modelKind = EmdModel;
    std::vector<std::string> textureNames;
    std::vector<int32_t> boneIndices;
    std::vector<uint16_t> materials;
    if (!ReadEmdMesh(in, fresh, textureNames, boneIndices, materials)) {
        SetErrorMessage("G3DObject::LoadModel - Damaged file: %s", path);
        return 0;
    }

    // The () starts the pointers at null: if a texture fails part way, fresh's destructor goes
    // through the whole array and must not meet unset ones.
    fresh.textures.reset(new BITMAP *[fresh.materialCount]());
    if (!LoadModelTextures(fresh, path, textureNames, true, heldBytes, description)) return 0;
    if (describeOnly) return 1;
    BuildMaterialGroups(fresh, materials);
    fresh.normals.reset(new Vector3[fresh.vertexCount]);
    fresh.posedVertices.reset(new Vector3[fresh.vertexCount]);
    fresh.posedNormals.reset(new Vector3[fresh.vertexCount]);
    FinishMesh(fresh);

    // A missing or unusable skeleton keeps the mesh, unanimated, and says why.
    const std::string skeletonPath = SkeletonPath(path);
    std::vector<uint8_t> skeletonBytes;
    if (!ReadFileBytes(skeletonPath.c_str(), EsqSkeletonMaxBytes, skeletonBytes)) {
        SetErrorMessage("G3DObject::LoadModel - Unable to open file: %s", skeletonPath.c_str());
    } else {
        ByteCursor skeleton(skeletonBytes);
        // ReadEsqSkeleton gives fresh its joints only on Ok, so after the other results it has
        // none and SetupJoints is not run.
        switch (ReadEsqSkeleton(skeleton, fresh)) {
        case SkeletonRead::Ok:
            SetupJoints(fresh, boneIndices.data());
            break;
        case SkeletonRead::BadVersion:
            SetErrorMessage("G3DObject::LoadModel - Bad version file: %s", path);
            break;
        case SkeletonRead::Damaged:
            SetErrorMessage("G3DObject::LoadModel - Damaged file: %s", skeletonPath.c_str());
            break;
        }
    }
    // The load succeeds even if the skeleton failed: 1 is returned with the reason still in
    // errorMessage.
    AdoptModel(fresh);
    return 1;
}

}  // namespace solidar
