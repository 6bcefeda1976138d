// The node tree of an assimp scene as flat arrays, and its transforms at rest or at any
// moment of an animation.
#pragma once

#include <assimp/scene.h>

#include <vector>

#include "importer/rigid_transform.h"

namespace solidar_importer {

struct SceneNodes {
    std::vector<const aiNode *> nodes;  // depth first, parents before children
    std::vector<int> parents;           // index into nodes, -1 for the root
};
SceneNodes ListNodes(const aiScene &scene);
// The first node of that name in depth-first order (assimp's own lookup), or -1.
int FindNode(const SceneNodes &nodes, const aiString &name);

// Which channel of an animation moves each node (-1: none).
std::vector<int> ChannelsOfNodes(const SceneNodes &nodes, const aiAnimation &animation);

double TicksPerSecond(const aiAnimation &animation);  // assimp's 25 when the file gives none

// The local transform of node at ticks: the channel's keys interpolated (linearly, the
// rotation spherically), held at the first and last key; the node's own transform when
// the animation does not move it (animation null: at rest).
Matrix4 LocalTransform(const SceneNodes &nodes, int node, const aiAnimation *animation,
                       const std::vector<int> &channels, double ticks);

// Every node's transform in the scene's space at ticks (animation null: at rest).
void GlobalTransforms(const SceneNodes &nodes, const aiAnimation *animation, const std::vector<int> &channels,
                      double ticks, std::vector<Matrix4> *globals);

}  // namespace solidar_importer
