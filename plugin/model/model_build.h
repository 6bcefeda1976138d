// Steps the model readers share: messages, mesh finishing, skeleton set-up, textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/byte_cursor.h"
#include "model/g3d_object.h"

namespace solidar {

// printf-style into errorMessage, cut to 255 characters.
void SetErrorMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Mesh finishing, run by both model loaders in this order once vertices, triangles,
// groups and textures are in place.
void ComputeNormals(G3DObject &model);
void CopyPosedArrays(G3DObject &model);
void ScaleTexCoords(G3DObject &model);
// Fills every Triangle::neighbours: for each triangle in index order, each edge still
// unlinked takes the first later triangle with a matching edge (same vertex indices, or
// end points within 0.001 per component, in either direction), and every matching edge of
// that triangle is pointed back, overwriting what it held. Vertex indices must be valid.
void LinkNeighbours(Triangle *triangles, int32_t triangleCount, const Vector3 *vertices);
// The four steps above, with the rest orientation of the model's kind set between the
// second and third, then the simplified mesh made and the render's scratch sized.
void FinishMesh(G3DObject &model);

// Binds vertices to joints (boneIndices: one per vertex, anything not a joint index = none)
// and sets each localMatrix; for an MS3D model moves bound vertices into joint space.
// weighted (count entries, valid joint numbers, their vertices' boneIndices none) are kept
// in model space and posed by their joints' blend. Parents must precede their children.
void SetupJoints(G3DObject &model, const int32_t *boneIndices, const WeightedVertex *weighted = nullptr,
                 int32_t weightedCount = 0);
// The end of SetupJoints, again after a change to the vertices or normals of a set-up model:
// posing's copies of its bound vertices (skinBlocks), the simplified mesh's vertices first
// in each joint's blocks and among the weighted vertices. The simplified mesh (FinishMesh)
// must be made before.
void ArrangeSkinBlocks(G3DObject &model);

// The textures of a model being built, one stored name per material (empty = none), looked
// for in the model's folder (a backslash in a name separates folders; with fileNameOnly
// the stored folder is dropped) and shared with every model naming the same file. A file
// nobody holds yet must fit the budgets with the model's arrays, the game counted without
// replacedBytes (the model this one replaces). False with errorMessage when the model or a
// texture does not fit; the textures taken stay in model and go with it. A texture that
// cannot be loaded is no failure: its material stays untextured and description says why.
bool LoadModelTextures(G3DObject &model, const char *modelPath, const std::vector<std::string> &names,
                       bool fileNameOnly, int64_t replacedBytes, ModelDescription *description);

enum class SkeletonRead { Ok, BadVersion, Damaged };
// The skeleton part of an .esq file (magic, joint count, joint table) into model's joints.
// Leaves the cursor after the joint table.
SkeletonRead ReadEsqSkeleton(ByteCursor &in, G3DObject &model);

// Most keys of one kind that an animation slot may hold (frames times joints), so that a
// script's frame range cannot ask for unbounded memory.
constexpr int64_t MaxSlotKeys = int64_t(1) << 22;

}  // namespace solidar
