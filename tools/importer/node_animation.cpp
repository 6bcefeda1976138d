/*
 * Flattens the node tree and computes node transforms at a given tick. ListNodes comes first: its
 * array positions are the node indices used everywhere else. ChannelsOfNodes then maps them to the
 * channels of one animation, and that table must be passed along with the same animation.
 * LocalTransform samples a node's keys, and GlobalTransforms chains the results from parent to
 * child.
 */
#include "importer/node_animation.h"

#include <assimp/quaternion.h>

#include <algorithm>

namespace solidar_importer {

namespace {

using Quaternion = aiQuaterniont<double>;

// The node is appended before its children, so a parent's index is always lower than theirs;
// GlobalTransforms relies on this.
void AddNodes(const aiNode *node, int parent, SceneNodes *out) {
    int index = static_cast<int>(out->nodes.size());
    out->nodes.push_back(node);
    out->parents.push_back(parent);
    for (unsigned c = 0; c < node->mNumChildren; ++c) AddNodes(node->mChildren[c], index, out);
}

// The index of the last key at or before ticks (0 when ticks comes first).
template <typename Key>
unsigned KeyBefore(const Key *keys, unsigned count, double ticks) {
    // Keys must be sorted by time. With keys at 0, 10 and 20, tick 10 gives index 1, tick 25 gives
    // 2 and tick -5 gives 0.
    const Key *after = std::upper_bound(keys, keys + count, ticks,
                                        [](double t, const Key &key) { return t < key.mTime; });
    return after == keys ? 0 : static_cast<unsigned>(after - keys - 1);
}

template <typename Key>
double Fraction(const Key &a, const Key &b, double ticks) {
    // Two keys at the same time have no span; 0 then avoids a division by zero. The clamp holds
    // the first key for earlier ticks.
    double span = b.mTime - a.mTime;
    return span > 0 ? std::clamp((ticks - a.mTime) / span, 0.0, 1.0) : 0.0;
}

Vector3 ToDouble(const aiVector3D &v) { return Vector3(v.x, v.y, v.z); }
Quaternion ToDouble(const aiQuaternion &q) { return Quaternion(q.w, q.x, q.y, q.z); }

Vector3 SampleVector(const aiVectorKey *keys, unsigned count, double ticks, const Vector3 &rest) {
    if (count == 0) return rest;
    unsigned i = KeyBefore(keys, count, ticks);
    if (i + 1 >= count) return ToDouble(keys[i].mValue);
    double t = Fraction(keys[i], keys[i + 1], ticks);
    Vector3 a = ToDouble(keys[i].mValue), b = ToDouble(keys[i + 1].mValue);
    return a + (b - a) * t;
}

Quaternion SampleRotation(const aiQuatKey *keys, unsigned count, double ticks, const Quaternion &rest) {
    if (count == 0) return rest;
    unsigned i = KeyBefore(keys, count, ticks);
    if (i + 1 >= count) return ToDouble(keys[i].mValue);
    Quaternion out;
    Quaternion::Interpolate(out, ToDouble(keys[i].mValue), ToDouble(keys[i + 1].mValue),
                            Fraction(keys[i], keys[i + 1], ticks));
    // Normalized so that rounding in the keys or the interpolation does not reach the matrix as a
    // scale.
    return out.Normalize();
}

}  // namespace

SceneNodes ListNodes(const aiScene &scene) {
    SceneNodes out;
    if (scene.mRootNode) AddNodes(scene.mRootNode, -1, &out);
    return out;
}

int FindNode(const SceneNodes &nodes, const aiString &name) {
    for (size_t i = 0; i < nodes.nodes.size(); ++i)
        if (nodes.nodes[i]->mName == name) return static_cast<int>(i);
    return -1;
}

std::vector<int> ChannelsOfNodes(const SceneNodes &nodes, const aiAnimation &animation) {
    std::vector<int> channels(nodes.nodes.size(), -1);
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        int node = FindNode(nodes, animation.mChannels[c]->mNodeName);
        // The first channel naming a node wins. Channels for unknown names are skipped, and among
        // nodes sharing a name just the first one moves.
        if (node >= 0 && channels[node] < 0) channels[node] = static_cast<int>(c);
    }
    return channels;
}

double TicksPerSecond(const aiAnimation &animation) {
    return animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 25.0;
}

Matrix4 LocalTransform(const SceneNodes &nodes, int node, const aiAnimation *animation,
                       const std::vector<int> &channels, double ticks) {
    Matrix4 rest = ToDouble(nodes.nodes[node]->mTransformation);
    if (animation == nullptr || channels[node] < 0) return rest;
    const aiNodeAnim &channel = *animation->mChannels[channels[node]];
    Vector3 restScale, restPosition;
    Quaternion restRotation;
    // The rest transform is taken apart because a channel may lack one kind of key: without
    // scaling keys, for example, the node keeps its rest scale while it turns.
    rest.Decompose(restScale, restRotation, restPosition);
    Vector3 position = SampleVector(channel.mPositionKeys, channel.mNumPositionKeys, ticks, restPosition);
    Quaternion rotation = SampleRotation(channel.mRotationKeys, channel.mNumRotationKeys, ticks, restRotation);
    Vector3 scale = SampleVector(channel.mScalingKeys, channel.mNumScalingKeys, ticks, restScale);
    return Matrix4(scale, rotation, position);
}

void GlobalTransforms(const SceneNodes &nodes, const aiAnimation *animation, const std::vector<int> &channels,
                      double ticks, std::vector<Matrix4> *globals) {
    globals->resize(nodes.nodes.size());
    // One forward pass is enough, as the parent's global transform is already in place when a
    // child needs it.
    for (size_t i = 0; i < nodes.nodes.size(); ++i) {
        Matrix4 local = LocalTransform(nodes, static_cast<int>(i), animation, channels, ticks);
        (*globals)[i] = nodes.parents[i] < 0 ? local : (*globals)[nodes.parents[i]] * local;
    }
}

}  // namespace solidar_importer
