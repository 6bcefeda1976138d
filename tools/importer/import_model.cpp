/*
 * Reads a source file, and files with further clips for the same skeleton, through assimp and
 * turns them into an MS3D model with its clip table. ImportModel loads the scenes, settles the
 * axes and the AnimationSpeed, then runs a Builder, whose steps fill shared members in a fixed
 * order: meshes, clips, joints, vertices, scale, joint rests, keys, materials. Positions and joint
 * transforms stay unscaled, in turned source units, until they are written to the output, where
 * scale and offset are applied. The first step that fails sets the error text and ends the run,
 * and the caller gets an empty model back.
 */
#include "importer/import_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "importer/bone_weights.h"
#include "importer/material_textures.h"
#include "importer/node_animation.h"
#include "importer/rigid_transform.h"
#include "importer/scene_reading.h"
#include "importer/source_axes.h"
#include "model/names.h"

namespace solidar_importer {

namespace {

namespace au = solidar_authoring;
using au::FixedViewDistance;
using au::ReferenceScreenHeight;

constexpr double SizeTolerance = 1e-3;  // relative change of a joint's scale that is reported
constexpr double LyingRatio = 3;  // a model this many times deeper than tall is taken to lie down
constexpr double FootBand = 0.1;             // of the model's height: the feet at rest
constexpr double ContactHeight = 0.02;       // of the model's height: a foot this near its lowest stands
constexpr size_t MaxFootSamples = 4000000;   // foot positions kept a clip to measure the feet
constexpr double MovingRoot = 0.5;           // model units a second: slower is standing
constexpr size_t MaxClipName = 255;

// One mesh of the scene placed by one node.
struct MeshInstance {
    int node;
    unsigned mesh;
};

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// At most MaxNameLength bytes, not cut inside a UTF-8 sequence.
std::string Cut(const std::string &name, size_t length = MaxNameLength) {
    if (name.size() <= length) return name;
    // Step back while the first byte left out is a continuation byte, 10xxxxxx. With a length of
    // 4, "abcé" takes five bytes and byte 4 is the second half of the é, so n falls to 3 and "abc"
    // is kept.
    size_t n = length;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

// One clip to sample. The animation belongs to the scene it was read from, which must outlive the
// plan. The channels are indexed by the main scene's nodes even when the clip comes from an added
// file; a negative entry means the clip does not move that node.
struct AnimationPlan {
    const aiAnimation *animation;
    std::vector<int> channels;  // per node
    int frames;                 // samples, both ends included
    std::string name;
    std::string file;
};

// A file read for its model or its clips.
struct SourceScene {
    const aiScene *scene;
    std::string path;
};

// A clip name the clip table can hold: one line, never empty, cut to MaxClipName bytes.
std::string ClipName(const std::string &name, const std::string &fallback) {
    // The clip table gives each clip one line that ends with its name, so a line break inside a
    // name would split the entry; it becomes a space. A name that is empty or all spaces is
    // replaced by the fallback.
    std::string out = name;
    for (char &c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out.find_first_not_of(' ') == std::string::npos ? fallback : Cut(out, MaxClipName);
}

// The frames of a Quake II model's vertex animation, which assimp does not read (0: not
// an MD2 file).
int Md2FrameCount(const std::string &path) {
    if (!solidar::HasExtension(path.c_str(), ".md2")) return 0;
    std::ifstream stream(path, std::ios::binary);
    unsigned char header[44] = {};
    if (!stream.read(reinterpret_cast<char *>(header), sizeof header) || std::memcmp(header, "IDP2", 4) != 0) return 0;
    // The frame count is the little-endian number at byte 40. Counts above 1048576 are taken as a
    // broken header and give 0, which also keeps the result within an int.
    uint32_t frames = header[40] | header[41] << 8 | header[42] << 16 | uint32_t(header[43]) << 24;
    return frames > 1u << 20 ? 0 : static_cast<int>(frames);
}

std::string Listed(const std::vector<std::string> &names) {
    constexpr size_t Shown = 12;
    std::string out;
    for (size_t i = 0; i < names.size() && i < Shown; ++i) out += (i ? ", " : "") + Quoted(names[i]);
    if (names.size() > Shown) out += " and " + std::to_string(names.size() - Shown) + " more";
    return out;
}



// The source's up and front as the options or the file give them, and the words for it.
Matrix4 ChooseAxes(const SourceAxes &detected, const ImportOptions &options, std::string *orientation) {
    SignedAxis up = detected.up;
    if (options.up) up = *options.up == UpAxis::Z ? SignedAxis{2, 1} : SignedAxis{1, 1};
    SignedAxis front = detected.front;
    if (options.facing) {
        // The table is indexed by the value of the facing option, so its order must follow that
        // enum's.
        const SignedAxis facings[] = {{2, 1}, {2, -1}, {0, 1}, {0, -1}};
        front = FrontOfFacing(up, facings[static_cast<int>(*options.facing)]);
    } else if (up.axis != detected.up.axis || up.sign != detected.up.sign) {
        // The up axis was overridden without a facing, so the detected front may no longer be at
        // right angles to it; a front is derived anew from the +z facing.
        front = FrontOfFacing(up, SignedAxis{2, 1});
    }
    Matrix4 axes;
    if (!AxesRotation(up, front, &axes)) {  // cannot happen with the choices above
        up = {1, 1}, front = {2, 1};
        AxesRotation(up, front, &axes);
    }
    *orientation = "up " + AxisName(up) + ", front " + AxisName(front);
    if (options.up || options.facing) *orientation += " (as the options say)";
    else if (!detected.reason.empty()) *orientation += " (" + detected.reason + ")";
    else *orientation += " (the file does not say: assumed)";
    return axes;
}

// The most keys a second any channel of the scenes holds.
double SourceKeyRate(const std::vector<SourceScene> &scenes) {
    // Keys are counted by intervals: 31 keys over one second are 30 a second. The clips of all
    // scenes are looked at, before --clip chooses among them.
    double rate = 0;
    for (const SourceScene &source : scenes) {
        for (unsigned a = 0; a < source.scene->mNumAnimations; ++a) {
            const aiAnimation &animation = *source.scene->mAnimations[a];
            double seconds = animation.mDuration / TicksPerSecond(animation);
            if (!std::isfinite(seconds) || !(seconds > 0)) continue;
            for (unsigned c = 0; c < animation.mNumChannels; ++c) {
                const aiNodeAnim &channel = *animation.mChannels[c];
                // Position, rotation and scaling have their own key lists; the longest stands for
                // the channel. A channel with a single key is constant and does not count.
                unsigned keys = std::max({channel.mNumPositionKeys, channel.mNumRotationKeys, channel.mNumScalingKeys});
                if (keys > 1) rate = std::max(rate, (keys - 1) / seconds);
            }
        }
    }
    return rate;
}

// The AnimationSpeed whose keyframe rate (40 / speed a second) is at least the source's own,
// so that no key is lost, but no slower than 4 (10 keys a second): the engine takes the
// same speed for walking frames and turns.
int ChooseAnimationSpeed(const std::vector<SourceScene> &scenes, int asked, std::string *reason) {
    if (asked > 0) {
        *reason = "as --animspeed says";
        return asked;
    }
    double rate = SourceKeyRate(scenes);
    // Rounding down picks the finer keyframe step: at 40 frames a second, 15 keys a second give
    // 2.67 and so speed 2, 20 keyframes a second. The 1e-9 keeps a rate that divides evenly from
    // landing just under its whole number. Rates above the engine's give 0, which the clamp lifts
    // to 1; 5 keys a second give 8, which it lowers to 4.
    int speed = rate > 0 ? static_cast<int>(std::floor(EngineFramesPerSecond / rate + 1e-9)) : 1;
    speed = std::clamp(speed, 1, 4);
    char text[160];
    if (rate > EngineFramesPerSecond)
        std::snprintf(text, sizeof text, "the file keys its clips up to %.3g times a second; the engine shows at most %d "
                      "frames a second", rate, EngineFramesPerSecond);
    else if (rate > 0)
        std::snprintf(text, sizeof text, "the file keys its clips up to %.3g times a second; %d keyframes a second keep them",
                      rate, EngineFramesPerSecond / speed);
    else
        std::snprintf(text, sizeof text, "a keyframe every game frame");
    *reason = text;
    return speed;
}

// Compares the top three rows, the part that turns, scales and moves. The tolerance grows with the
// value: about 1e-5 near zero, about 1e-3 for an offset of 100, so rounding noise does not count
// as motion.
bool Differs(const Matrix4 &a, const Matrix4 &b) {
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (std::fabs(a[r][c] - b[r][c]) > 1e-5 * (1 + std::fabs(b[r][c]))) return true;
    return false;
}

bool Finite(const Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

au::Vec3 ToFloat(const Vector3 &v) {
    return au::Vec3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// Carries out one import. The constructor stores references to the scene, the input path, the
// added scenes, the options and the result, so they must outlive the object. Run is to be called
// once, since its steps append to the members and to the result.
class Builder {
public:
    Builder(const aiScene &scene, const std::string &input, const std::vector<SourceScene> &added,
            const std::string &stem, const ImportOptions &options, const Matrix4 &axes, bool upIsZ, double unitScale,
            double fps, ImportedModel *out)
        : scene_(scene), input_(input), added_(added), options_(options), out_(*out), nodes_(ListNodes(scene)),
          axes_(axes), upIsZ_(upIsZ),
          unitScale_(unitScale), fps_(fps),
          textures_(scene, input, stem, &out->textures, &out->warnings) {}

    // The steps run in this order and stop at the first that fails. Joints need the planned clips,
    // since a node that is no bone becomes a joint only when animated; vertices need the joint
    // numbers; Place needs the vertex positions; the joints' rest positions need the scale and
    // offset from Place, and the keys need those rests.
    bool Run(std::string *error) {
        error_ = error;
        return FindMeshes() && PlanAnimations() && ChooseJoints() && CheckAddedSkeletons() && BuildMesh() && Place() &&
               BuildJoints() && SampleAnimations() && BuildMaterials();
    }

private:
    bool Fail(const std::string &what) {
        *error_ = what;
        return false;
    }

    // A mesh is taken when its primitive bits include triangles, even mixed with points or lines;
    // BuildMesh passes over its other faces. A mesh without triangles only adds its face count to
    // the warning, once for each node that places it.
    bool FindMeshes() {
        size_t leftOut = 0;
        for (size_t n = 0; n < nodes_.nodes.size(); ++n) {
            const aiNode &node = *nodes_.nodes[n];
            for (unsigned i = 0; i < node.mNumMeshes; ++i) {
                if (node.mMeshes[i] >= scene_.mNumMeshes) continue;
                const aiMesh &mesh = *scene_.mMeshes[node.mMeshes[i]];
                if (mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE)
                    instances_.push_back({static_cast<int>(n), node.mMeshes[i]});
                else
                    leftOut += mesh.mNumFaces;
            }
        }
        if (leftOut > 0)
            out_.warnings.push_back(std::to_string(leftOut) + " points and lines left out: the plugin draws triangles only");
        if (instances_.empty()) return Fail("no triangles to import");
        WarnOfDroppedMeshData();
        return true;
    }

    // One warning for each kind of data MS3D cannot hold, naming the meshes that have it.
    void WarnOfDroppedMeshData() {
        std::vector<std::string> morphs, uvSets, colours;
        for (const MeshInstance &instance : instances_) {
            const aiMesh &mesh = *scene_.mMeshes[instance.mesh];
            std::string name = Quoted(mesh.mName.C_Str());
            auto note = [&](std::vector<std::string> &list) {
                if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
            };
            if (mesh.mNumAnimMeshes > 0) note(morphs);
            if (mesh.GetNumUVChannels() > 1) note(uvSets);
            if (mesh.GetNumColorChannels() > 0) note(colours);
        }
        auto meshes = [](const std::vector<std::string> &list) {
            std::string out = list.size() == 1 ? "mesh " : "meshes ";
            for (size_t i = 0; i < list.size() && i < 6; ++i) out += (i ? ", " : "") + list[i];
            if (list.size() > 6) out += " and " + std::to_string(list.size() - 6) + " more";
            return out;
        };
        if (!morphs.empty())
            out_.warnings.push_back("the morph targets (shape keys) of " + meshes(morphs) +
                                    " are left out: MS3D models move by joints only");
        if (!uvSets.empty())
            out_.warnings.push_back("the further texture coordinate sets of " + meshes(uvSets) +
                                    " are left out: the plugin draws with the first");
        if (!colours.empty())
            out_.warnings.push_back("the vertex colours of " + meshes(colours) +
                                    " are left out: the plugin colours triangles by their texture");
        std::vector<std::string> shaped;
        for (unsigned a = 0; a < scene_.mNumAnimations; ++a) {
            const aiAnimation &animation = *scene_.mAnimations[a];
            if (animation.mNumMeshChannels > 0 || animation.mNumMorphMeshChannels > 0)
                shaped.push_back(ClipName(animation.mName.C_Str(), "animation " + std::to_string(a)));
        }
        if (!shaped.empty())
            out_.warnings.push_back("the vertex animation (morphing) of clip" + std::string(shaped.size() > 1 ? "s " : " ") +
                                    Listed(shaped) + " is left out: only joints' motion is kept");
        if (int frames = Md2FrameCount(input_); frames > 1)
            out_.warnings.push_back("the file's " + std::to_string(frames) +
                                    " frames of vertex animation are left out: the model is its first frame, without "
                                    "clips (MS3D models move by joints only)");
    }

    // Every clip of the file and of the added files, named uniquely, kept when --clip asks
    // for it, each sampled from its first to its last moment.
    bool PlanAnimations() {
        std::vector<AnimationPlan> all;
        // A clip without a name is called after its file when it is the only one of an added file,
        // after file and number when that file holds several, and "animation N" in the main file.
        // The main file's clips come first and so keep their names when an added clip has the
        // same.
        auto addClips = [&](const aiScene &scene, const std::string &file, bool added) {
            std::string stem = std::filesystem::path(file).stem().string();
            for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
                const aiAnimation &animation = *scene.mAnimations[a];
                std::string fallback = added && scene.mNumAnimations == 1 ? stem
                                       : added ? stem + " " + std::to_string(a) : "animation " + std::to_string(a);
                all.push_back({&animation, ChannelsOfNodes(nodes_, animation), 0,
                               ClipName(animation.mName.C_Str(), fallback), file});
            }
        };
        addClips(scene_, input_, false);
        for (const SourceScene &added : added_) addClips(*added.scene, added.path, true);
        std::set<std::string> used;
        for (AnimationPlan &plan : all) {
            std::string name = plan.name;
            // Names are compared without case: after "Walk", a "walk" becomes "walk 2", and the
            // next one "walk 3".
            for (int n = 2; used.count(solidar::LowerAscii(name.c_str())); ++n) name = plan.name + " " + std::to_string(n);
            used.insert(solidar::LowerAscii(name.c_str()));
            plan.name = name;
        }
        if (!options_.clips.empty()) {
            std::vector<AnimationPlan> kept;
            for (const std::string &wanted : options_.clips) {
                int found = -1;
                // The name to ask for is the one already made unique, "walk 2" for instance. The
                // kept clips follow the order of the --clip options, not that of the file.
                for (size_t i = 0; i < all.size() && found < 0; ++i)
                    if (all[i].name == wanted) found = static_cast<int>(i);
                for (size_t i = 0; i < all.size() && found < 0; ++i)
                    if (solidar::LowerAscii(all[i].name.c_str()) == solidar::LowerAscii(wanted.c_str()))
                        found = static_cast<int>(i);
                if (found < 0) {
                    std::vector<std::string> names;
                    for (const AnimationPlan &plan : all) names.push_back(plan.name);
                    return Fail("--clip " + Quoted(wanted) + ": no clip of that name; " +
                                (names.empty() ? std::string("the file has no clips") : "the clips are " + Listed(names)));
                }
                bool twice = false;
                for (const AnimationPlan &plan : kept) twice = twice || plan.animation == all[found].animation;
                if (!twice) kept.push_back(all[found]);
            }
            all = kept;
        }
        double total = 0;
        for (AnimationPlan &plan : all) {
            double seconds = plan.animation->mDuration / TicksPerSecond(*plan.animation);
            if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
            // Both ends are sampled: one second at 40 frames a second gives 41 frames. A clip
            // without length still gets one frame, its only pose.
            double frames = std::floor(seconds * fps_ + 0.5) + 1;
            total += frames;
            // Past the limit the loop goes on only to sum the total for the error text; skipping
            // here avoids turning a huge count into an int.
            if (total > MaxFrames) continue;  // refused below
            plan.frames = static_cast<int>(frames);
            animations_.push_back(plan);
        }
        if (total > MaxFrames)
            return Fail("the animations need " + std::to_string(static_cast<long long>(std::min(total, 1e18))) +
                        " keyframes at AnimationSpeed " + std::to_string(out_.animationSpeed) +
                        ": an MS3D joint holds at most " + std::to_string(MaxFrames) +
                        " keys (give a higher --animspeed)");
        return true;
    }

    // Every joint of the model is a node of each added file, and the added file moves no
    // node the model lacks: else its clips would pose another skeleton.
    bool CheckAddedSkeletons() {
        // The added file's nodes may differ in order and number, since they are matched by name.
        // Movement of a node unknown to the model is refused, as its effect on the pose would be
        // lost. Each clip of the added file is checked, whether or not --clip keeps it.
        for (const SourceScene &added : added_) {
            SceneNodes theirs = ListNodes(*added.scene);
            std::vector<std::string> missing, extra;
            for (int node : jointNodes_)
                if (FindNode(theirs, nodes_.nodes[node]->mName) < 0) missing.push_back(nodes_.nodes[node]->mName.C_Str());
            for (unsigned a = 0; a < added.scene->mNumAnimations; ++a) {
                const aiAnimation &animation = *added.scene->mAnimations[a];
                for (unsigned c = 0; c < animation.mNumChannels; ++c) {
                    const aiString &name = animation.mChannels[c]->mNodeName;
                    if (FindNode(nodes_, name) < 0 &&
                        std::find(extra.begin(), extra.end(), name.C_Str()) == extra.end())
                        extra.push_back(name.C_Str());
                }
            }
            if (missing.empty() && extra.empty()) continue;
            std::string text = added.path + ": its skeleton does not match the model's (joints are matched by name):";
            if (!missing.empty()) text += " the model's joints " + Listed(missing) + " are not in it";
            if (!missing.empty() && !extra.empty()) text += ";";
            if (!extra.empty()) text += " it moves " + Listed(extra) + ", which the model has not";
            return Fail(text);
        }
        return true;
    }

    // The time of a frame in the animation's own ticks. The count of frames is rounded, so the
    // last may fall past the end: 1.02 seconds at 40 a second make 42 frames, the last at 1.025
    // seconds, and the minimum holds it at the end. A negative duration counts as 0.
    double Ticks(const AnimationPlan &plan, int frame) const {
        double ticks = frame / fps_ * TicksPerSecond(*plan.animation);
        return std::min(ticks, std::max(plan.animation->mDuration, 0.0));
    }

    // Nodes whose transform any animation changes.
    std::vector<bool> AnimatedNodes() const {
        std::vector<bool> animated(nodes_.nodes.size(), false);
        for (const AnimationPlan &plan : animations_) {
            for (size_t n = 0; n < nodes_.nodes.size(); ++n) {
                // Having a channel is not enough: the node must leave its rest transform at one of
                // the sampled frames, so a channel that merely repeats the rest makes no joint.
                // One such frame in one clip settles it, and the node is not looked at again.
                if (plan.channels[n] < 0 || animated[n]) continue;
                Matrix4 rest = ToDouble(nodes_.nodes[n]->mTransformation);
                for (int f = 0; f < plan.frames && !animated[n]; ++f)
                    animated[n] = Differs(LocalTransform(nodes_, static_cast<int>(n), plan.animation, plan.channels,
                                                         Ticks(plan, f)),
                                          rest);
            }
        }
        return animated;
    }

    // Joints: the bones, every animated node above a bone or an unskinned mesh, and the
    // animated node of an unskinned mesh itself. A node between two joints that no
    // animation moves folds into the lower joint's rest offset.
    bool ChooseJoints() {
        std::vector<bool> animated = AnimatedNodes();
        std::vector<bool> joint(nodes_.nodes.size(), false);
        auto markAnimatedAncestors = [&](int n) {
            for (int a = nodes_.parents[n]; a >= 0; a = nodes_.parents[a])
                if (animated[a]) joint[a] = true;
        };
        for (const MeshInstance &instance : instances_) {
            const aiMesh &mesh = *scene_.mMeshes[instance.mesh];
            if (mesh.mNumBones == 0) {
                // An unskinned mesh needs a joint of its own only when its node moves; otherwise
                // NearestJoint later binds it to a joint above or to none.
                if (animated[instance.node]) joint[instance.node] = true;
                markAnimatedAncestors(instance.node);
            }
            for (unsigned b = 0; b < mesh.mNumBones; ++b) {
                int node = FindNode(nodes_, mesh.mBones[b]->mName);
                if (node < 0) {
                    out_.warnings.push_back("bone " + Quoted(mesh.mBones[b]->mName.C_Str()) +
                                            " has no node: its vertices are bound to no joint");
                    continue;
                }
                joint[node] = true;
                markAnimatedAncestors(node);
            }
        }
        jointOfNode_.assign(nodes_.nodes.size(), -1);
        // Joints are numbered in node order. NearestJoint sees only joints numbered so far, so a
        // parent must come before its children in the node list; each joint's parent then has a
        // smaller number, on which SampleAnimations relies for its shifts.
        for (size_t n = 0; n < nodes_.nodes.size(); ++n) {
            if (!joint[n]) continue;
            jointOfNode_[n] = static_cast<int>(jointNodes_.size());
            jointNodes_.push_back(static_cast<int>(n));
            jointParents_.push_back(NearestJoint(nodes_.parents[n]));
        }
        if (jointNodes_.size() > static_cast<size_t>(MaxJoints))
            return Fail(std::to_string(jointNodes_.size()) + " joints: an MS3D file holds at most " +
                        std::to_string(MaxJoints));
        return true;
    }

    // Walks up from the node, itself included, to the first that is a joint; -1 when the root is
    // passed. Nodes that are not joints are skipped, which ties their meshes to the joint above.
    int NearestJoint(int node) const {
        for (; node >= 0; node = nodes_.parents[node])
            if (jointOfNode_[node] >= 0) return jointOfNode_[node];
        return -1;
    }

    // Where each bone stood when its mesh was bound to it (its mesh's place times its offset
    // matrix undone; the first mesh to name it decides), every other node at rest. A vertex
    // blended between joints needs their binds to agree on where it is, which the nodes'
    // rest transforms need not.
    void BindTransforms() {
        bind_ = rest_;
        std::vector<bool> bound(nodes_.nodes.size(), false);
        for (const MeshInstance &instance : instances_) {
            const aiMesh &mesh = *scene_.mMeshes[instance.mesh];
            for (unsigned b = 0; b < mesh.mNumBones; ++b) {
                const int node = FindNode(nodes_, mesh.mBones[b]->mName);
                if (node < 0 || bound[node]) continue;
                Matrix4 offset = ToDouble(mesh.mBones[b]->mOffsetMatrix);
                // An offset matrix that cannot be inverted gives no bind; the node stays free for
                // another mesh, or else keeps its rest.
                if (offset.Determinant() == 0) continue;
                bound[node] = true;
                // BuildMesh places a vertex at bind times offset. With this bind the offset
                // cancels out and leaves the mesh's own place, the same for each bone bound here,
                // so blended vertices fit together whichever bone is strongest.
                bind_[node] = rest_[instance.node] * offset.Inverse();
            }
        }
        // A mesh may have been bound in another place or turn than its skeleton stands in
        // (the bull of assimp's .x tests was bound standing on its tail): all binds move as
        // the topmost bone's moves to its rest, which leaves every pose as it was and stands
        // the unanimated model as the file's skeleton does.
        for (size_t n = 0; n < nodes_.nodes.size(); ++n) {
            if (!bound[n]) continue;
            // For the first bound node, correction times bind gives its rest. The same factor on
            // the left of the other binds leaves the bones' places relative to one another
            // unchanged. The inverse is taken of a copy, so bind_[n] keeps its value until the
            // loop moves it along with the others.
            Matrix4 correction = rest_[n] * Matrix4(bind_[n]).Inverse();
            for (size_t m = 0; m < nodes_.nodes.size(); ++m)
                if (bound[m]) bind_[m] = correction * bind_[m];
            break;
        }
    }

    bool BuildMesh() {
        GlobalTransforms(nodes_, nullptr, {}, 0, &rest_);
        BindTransforms();
        // Counted before anything is built, because vertex and triangle numbers are stored in 16
        // bits below. Each instance counts, so a mesh placed twice counts double.
        size_t vertexCount = 0, triangleCount = 0;
        for (const MeshInstance &instance : instances_) {
            const aiMesh &mesh = *scene_.mMeshes[instance.mesh];
            vertexCount += mesh.mNumVertices;
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) triangleCount += mesh.mFaces[f].mNumIndices == 3;
        }
        if (vertexCount > static_cast<size_t>(MaxVertices))
            return Fail(std::to_string(vertexCount) + " vertices: an MS3D file holds at most " +
                        std::to_string(MaxVertices) + " (reduce the mesh before importing)");
        if (triangleCount > static_cast<size_t>(MaxTriangles))
            return Fail(std::to_string(triangleCount) + " triangles: an MS3D file holds at most " +
                        std::to_string(MaxTriangles) + " (reduce the mesh before importing)");
        size_t beyondFour = 0, unbound = 0;
        for (const MeshInstance &instance : instances_) {
            const aiMesh &mesh = *scene_.mMeshes[instance.mesh];
            // For each vertex: its strongest bone, that bone's weight, and the list of joints with
            // weights. The strongest bone decides where the vertex stands; the list goes to
            // SetVertexWeights.
            std::vector<int> bone(mesh.mNumVertices, -1);
            std::vector<float> weight(mesh.mNumVertices, 0);
            std::vector<std::vector<JointWeight>> weights(mesh.mNumVertices);
            for (unsigned b = 0; b < mesh.mNumBones; ++b) {
                const aiBone &source = *mesh.mBones[b];
                const int boneNode = FindNode(nodes_, source.mName);
                for (unsigned w = 0; w < source.mNumWeights; ++w) {
                    unsigned v = source.mWeights[w].mVertexId;
                    if (v >= mesh.mNumVertices || !(source.mWeights[w].mWeight > 0)) continue;
                    if (boneNode >= 0 && jointOfNode_[boneNode] >= 0)
                        weights[v].push_back({jointOfNode_[boneNode], source.mWeights[w].mWeight});
                    if (source.mWeights[w].mWeight > weight[v]) {
                        weight[v] = source.mWeights[w].mWeight;
                        bone[v] = static_cast<int>(b);
                    }
                }
            }
            const unsigned first = static_cast<unsigned>(out_.model.vertices.size());
            std::vector<bool> mirrored(mesh.mNumVertices, false);
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                int node = bone[v] >= 0 ? FindNode(nodes_, mesh.mBones[bone[v]]->mName) : -1;
                if (node < 0) bone[v] = -1;
                Matrix4 place = bone[v] >= 0 ? bind_[node] * ToDouble(mesh.mBones[bone[v]]->mOffsetMatrix)
                                             : rest_[instance.node];
                mirrored[v] = place.Determinant() < 0;
                // Without a bone, a vertex of an unskinned mesh follows the nearest joint at or
                // above its node, while a loose vertex of a skinned mesh is bound to none and
                // counted for the warning.
                int jointIndex = bone[v] >= 0 ? jointOfNode_[node] : mesh.mNumBones == 0 ? NearestJoint(instance.node) : -1;
                if (mesh.mNumBones > 0 && bone[v] < 0) ++unbound;
                const aiVector3D &p = mesh.mVertices[v];
                Vector3 position = Apply(axes_ * place, Vector3(p.x, p.y, p.z));
                if (!Finite(position)) return Fail("a vertex of mesh " + Quoted(mesh.mName.C_Str()) + " is not a finite number");
                // Pushed in step with model.vertices and sources, so one index serves all three.
                // These stay unscaled; Place fills in the output vertex's position later.
                positions_.push_back(position);
                au::Ms3dVertex vertex{{}, static_cast<int8_t>(jointIndex)};
                if (bone[v] >= 0) {
                    beyondFour += SetVertexWeights(weights[v], vertex) > 0;
                    out_.model.sections = out_.model.sections || vertex.weights[0] < 100;
                }
                out_.model.vertices.push_back(vertex);
                out_.sources.push_back({static_cast<int>(instance.mesh), static_cast<int>(v), bone[v]});
            }
            int group = GroupOf(mesh.mMaterialIndex);
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
                const aiFace &face = mesh.mFaces[f];
                if (face.mNumIndices != 3) continue;
                unsigned corners[3] = {face.mIndices[0], face.mIndices[1], face.mIndices[2]};
                if (corners[0] >= mesh.mNumVertices || corners[1] >= mesh.mNumVertices || corners[2] >= mesh.mNumVertices)
                    continue;
                if (mirrored[corners[0]]) std::swap(corners[1], corners[2]);  // a mirrored placement turns the winding
                au::Ms3dTriangle triangle;
                for (int k = 0; k < 3; ++k) {
                    triangle.vertexIndices[k] = static_cast<uint16_t>(first + corners[k]);
                    if (mesh.HasTextureCoords(0)) {
                        triangle.s[k] = mesh.mTextureCoords[0][corners[k]].x;
                        triangle.t[k] = mesh.mTextureCoords[0][corners[k]].y;
                    }
                }
                triangle.groupIndex = static_cast<uint8_t>(group);
                out_.model.groups[group].triangleIndices.push_back(static_cast<uint16_t>(out_.model.triangles.size()));
                out_.model.triangles.push_back(triangle);
            }
        }
        // Faces can still all be dropped above for bad corners. Past this check there is at least
        // one vertex, which Place relies on.
        if (out_.model.triangles.empty()) return Fail("no triangles to import");
        if (beyondFour > 0)
            out_.warnings.push_back(std::to_string(beyondFour) +
                                    " vertices had more than four bone weights: each keeps its four largest");
        if (unbound > 0)
            out_.warnings.push_back(std::to_string(unbound) + " vertices of skinned meshes have no bone: they never move");
        return true;
    }

    // The group of a source material, made at its first use; a new material beyond the
    // limit is refused in BuildMaterials.
    int GroupOf(unsigned material) {
        auto found = groupOfMaterial_.find(material);
        if (found != groupOfMaterial_.end()) return found->second;
        int group = static_cast<int>(out_.model.groups.size());
        groupOfMaterial_[material] = group;
        materials_.push_back(material);
        au::Ms3dGroup g;
        // A group's number is also its material's number, since BuildMaterials adds one material a
        // group in this order. The cap only keeps the number in range until BuildMaterials refuses
        // the import.
        g.materialIndex = static_cast<int8_t>(std::min(group, MaxMaterials - 1));
        out_.model.groups.push_back(g);
        return group;
    }

    // Stands the figure on y = 0, centred on x = z = 0, at the asked size.
    bool Place() {
        Vector3 lo = positions_[0], hi = positions_[0];
        for (const Vector3 &p : positions_) {
            lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        Vector3 centre((lo.x + hi.x) / 2, lo.y, (lo.z + hi.z) / 2);
        restHeight_ = hi.y - lo.y;
        // One unit tall and 3.5 deep triggers the warning, 3 deep does not; the import goes on
        // either way. The text suggests y when z is up now, and z otherwise.
        if ((hi.y - lo.y) * LyingRatio < hi.z - lo.z) {
            char text[240];
            std::snprintf(text, sizeof text,
                          "the model is %.3g units tall but %.3g deep: it may be lying down; look at the sheet and "
                          "if it is, import again with --up %s",
                          hi.y - lo.y, hi.z - lo.z, upIsZ_ ? "y" : "z");
            out_.warnings.push_back(text);
        }
        // A product above 0, --scale times the file's unit, is used directly. Otherwise the scale
        // is found from the asked height in pixels, which needs a model with some height.
        double scale = options_.scale * unitScale_;
        if (!(scale > 0)) {
            if (!(hi.y > lo.y)) return Fail("the model has no height to size it by (give --scale)");
            scale = FixedViewScale(centre);
        }
        Placement &placement = out_.placement;
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c) placement.axes[r][c] = axes_[r][c];
        placement.scale = scale;
        // Applied after the scale. A model from y = 2 to y = 6 at scale 3 gets offset -6 and
        // stands from 0 to 12.
        offset_ = -centre * scale;
        placement.offset[0] = offset_.x;
        placement.offset[1] = offset_.y;
        placement.offset[2] = offset_.z;
        for (size_t v = 0; v < positions_.size(); ++v) {
            Vector3 p = positions_[v] * scale + offset_;
            if (!Finite(p) || std::fabs(p.x) > 1e30 || std::fabs(p.y) > 1e30 || std::fabs(p.z) > 1e30)
                return Fail("the scaled model does not fit in floating-point numbers (give a smaller --scale)");
            out_.model.vertices[v].position = ToFloat(p);
        }
        return true;
    }

    // The scale at which the fixed view draws the model, standing at centre, as tall as
    // asked at loop 0. The view sees the model's +y up and its +z side toward the eye, so a
    // point is drawn y / (distance - z) of the reference half height above the feet: the
    // height grows with the scale, and a deep model faster than in proportion.
    double FixedViewScale(const Vector3 &centre) const {
        double deepest = 0;
        for (const Vector3 &p : positions_) deepest = std::max(deepest, p.z - centre.z);
        auto drawn = [&](double scale) {
            double rows = 0;
            for (const Vector3 &p : positions_)
                rows = std::max(rows, scale * (p.y - centre.y) / (FixedViewDistance - scale * (p.z - centre.z)));
            return rows * (ReferenceScreenHeight / 2);
        };
        // The upper bound keeps the nearest point at least about one unit in front of the eye, so
        // no divisor in drawn reaches 0: with a reach of 2 it is (FixedViewDistance - 1) / 2. A
        // model with no depth has no such bound, so it doubles until tall enough; Place has made
        // sure the height is not 0, or this would not end.
        double low = 0, high = deepest > 0 ? (FixedViewDistance - 1) / deepest : 1;
        while (deepest <= 0 && drawn(high) < options_.heightPixels) high *= 2;
        if (drawn(high) < options_.heightPixels) return high;  // as tall as the view allows
        // Halving the range works because drawn grows with the scale; 200 steps are more than
        // enough to use up a double's precision.
        for (int step = 0; step < 200; ++step) {
            double middle = (low + high) / 2;
            (drawn(middle) < options_.heightPixels ? low : high) = middle;
        }
        return (low + high) / 2;
    }

    // A joint's transform in model space before scaling, without the scale of the node.
    SplitTransform JointTransform(const std::vector<Matrix4> &globals, int joint) const {
        return Split(axes_ * globals[jointNodes_[joint]]);
    }

    Rigid Relative(const std::vector<Rigid> &absolute, int joint) const {
        int parent = jointParents_[joint];
        return parent < 0 ? absolute[joint] : Inverse(absolute[parent]) * absolute[joint];
    }

    bool BuildJoints() {
        std::set<std::string> used;
        int renamed = 0;
        for (size_t j = 0; j < jointNodes_.size(); ++j) {
            // Rests are taken from bind_, not rest_, so that they agree with the places BuildMesh
            // gave the vertices.
            SplitTransform split = JointTransform(bind_, static_cast<int>(j));
            if (!split.uniform)
                out_.warnings.push_back("joint " + Quoted(nodes_.nodes[jointNodes_[j]]->mName.C_Str()) +
                                        " is stretched or mirrored: the joint keeps its rotation only");
            restJoints_.push_back(split.rigid);
            restScales_.push_back(split.scale);
            std::string source = nodes_.nodes[jointNodes_[j]]->mName.C_Str();
            std::string name = Cut(source.empty() ? "joint" + std::to_string(j) : source);
            for (int n = 2; used.count(solidar::LowerAscii(name.c_str())); ++n) {
                std::string suffix = "~" + std::to_string(n);
                // The suffix takes its room from the name: the source is cut again by the suffix's
                // length, so the result still fits MaxNameLength. "Arm" followed by "arm" gives
                // "Arm" and "arm~2".
                name = Cut(source, MaxNameLength - suffix.size()) + suffix;
            }
            if (name != source) ++renamed;
            used.insert(solidar::LowerAscii(name.c_str()));
            jointNames_.push_back(name);
        }
        if (renamed > 0)
            out_.warnings.push_back(std::to_string(renamed) + " joint names shortened or made unique (MS3D names hold " +
                                    std::to_string(MaxNameLength) + " bytes and are matched without regard to case)");
        for (size_t j = 0; j < jointNodes_.size(); ++j) {
            Rigid local = Relative(restJoints_, static_cast<int>(j));
            bindLocals_.push_back(local);
            au::Ms3dJoint joint;
            joint.name = jointNames_[j];
            if (jointParents_[j] >= 0) joint.parentName = jointNames_[jointParents_[j]];
            joint.rotation = ToFloat(EulerZyx(local.rotation, Vector3(0, 0, 0)));
            Vector3 position = local.translation * out_.placement.scale;
            // Only roots take the offset that stands the model on the ground; a child's position
            // is relative to its parent, so the offset reaches it through the chain.
            if (jointParents_[j] < 0) position += offset_;
            joint.position = ToFloat(position);
            out_.model.joints.push_back(joint);
        }
        return true;
    }

    // How fast the feet push the ground back: the mean horizontal motion, against the first
    // root joint, of the feet while they stand. The feet are the vertices in the lowest
    // FootBand of the model at rest; each stands while within ContactHeight of its own lowest
    // in the clip, so a body that dips or pitches does not count a lifted foot. A walk on the
    // spot and one that travels give the same speed.
    class FootSpeed {
    public:
        // Picks the foot vertices and inverts each joint's rest, once a clip; root_ is the first
        // joint without a parent. Without joints or vertices feet_ stays empty, Add then stores
        // nothing and Speed gives 0.
        explicit FootSpeed(const Builder &builder) : b_(builder) {
            for (size_t j = 0; j < b_.jointParents_.size() && root_ < 0; ++j)
                if (b_.jointParents_[j] < 0) root_ = static_cast<int>(j);
            if (root_ < 0 || b_.positions_.empty()) return;
            double lowest = 1e300;
            for (const Vector3 &p : b_.positions_) lowest = std::min(lowest, p.y);
            for (size_t v = 0; v < b_.positions_.size(); ++v)
                if (b_.out_.model.vertices[v].boneIndex >= 0 && b_.positions_[v].y <= lowest + FootBand * b_.restHeight_)
                    feet_.push_back(v);
            for (const Rigid &rest : b_.restJoints_) unbind_.push_back(Inverse(rest));
        }

        void Add(const std::vector<Rigid> &absolute) {
            // The limit is tested before a frame, so each frame is stored whole; Speed relies on
            // that when it divides the track by the number of feet.
            if (feet_.empty() || track_.size() >= MaxFootSamples) return;
            const Vector3 &root = absolute[static_cast<size_t>(root_)].translation;
            for (size_t v : feet_) {
                size_t joint = static_cast<size_t>(b_.out_.model.vertices[v].boneIndex);
                // The inverse rest takes the vertex into its joint's space, and the joint's pose
                // puts it back where it stands now. Only the joint in boneIndex is used, not a
                // blend.
                Vector3 p = Apply(absolute[joint] * unbind_[joint], b_.positions_[v]);
                track_.push_back(Vector3(p.x - root.x, p.y, p.z - root.z));
            }
        }

        // Units a second at fps frames a second; 0 when no foot stood two frames running.
        double Speed(double fps) const {
            size_t n = feet_.size(), frames = n ? track_.size() / n : 0;
            Vector3 motion(0, 0, 0);
            size_t steps = 0;
            for (size_t k = 0; k < n; ++k) {
                double lowest = 1e300;
                for (size_t f = 0; f < frames; ++f) lowest = std::min(lowest, track_[f * n + k].y);
                double standing = lowest + ContactHeight * b_.restHeight_;
                for (size_t f = 1; f < frames; ++f) {
                    const Vector3 &before = track_[(f - 1) * n + k], &now = track_[f * n + k];
                    // Both ends of the step must be on the ground, so lifting and landing do not
                    // count.
                    if (before.y > standing || now.y > standing) continue;
                    motion += Vector3(now.x - before.x, 0, now.z - before.z);
                    ++steps;
                }
            }
            // The vectors are averaged before the length is taken, so motions in opposite
            // directions cancel. A planted foot that slides back 0.5 units each frame gives 20
            // units a second at 40 frames a second.
            return steps > 0 ? (motion / static_cast<double>(steps)).Length() * fps : 0;
        }

    private:
        const Builder &b_;
        int root_ = -1;
        std::vector<size_t> feet_;
        std::vector<Rigid> unbind_;
        std::vector<Vector3> track_;  // per frame, per foot vertex
    };

    bool SampleAnimations() {
        out_.model.fps = static_cast<float>(fps_);
        // The clips lie end to end on one timeline: after a first clip of 41 frames, 0 to 40, the
        // second starts at 41. Key times run on across the clips in the same way.
        int timeline = 0;
        std::vector<Matrix4> globals;
        std::vector<Rigid> absolute(jointNodes_.size());
        for (size_t a = 0; a < animations_.size(); ++a) {
            const AnimationPlan &plan = animations_[a];
            const std::string &name = plan.name;
            std::vector<Vector3> previous(jointNodes_.size(), Vector3(0, 0, 0));
            std::vector<bool> resized(jointNodes_.size(), false);
            std::vector<Vector3> first(jointNodes_.size()), last(jointNodes_.size()), shift(jointNodes_.size());
            std::vector<Rigid> unshifted(jointNodes_.size());
            FootSpeed feet(*this);
            for (int f = 0; f < plan.frames; ++f) {
                GlobalTransforms(nodes_, plan.animation, plan.channels, Ticks(plan, f), &globals);
                float time = static_cast<float>((timeline + f) / fps_);
                for (size_t j = 0; j < jointNodes_.size(); ++j) {
                    SplitTransform split = JointTransform(globals, static_cast<int>(j));
                    absolute[j] = split.rigid;
                    // In place, a root is moved back over its first position, and what it
                    // carries with it (joints come after their parents).
                    Vector3 &at = absolute[j].translation;
                    int parent = jointParents_[j];
                    if (parent < 0) {
                        if (f == 0) first[j] = at;
                        last[j] = at;
                        // In place, x and z go back to the first frame's while y is kept, so a
                        // jump still rises. Children take the shift already worked out for their
                        // parent in this frame.
                        shift[j] = options_.inPlace ? Vector3(first[j].x - at.x, 0, first[j].z - at.z) : Vector3(0, 0, 0);
                    } else {
                        shift[j] = shift[static_cast<size_t>(parent)];
                    }
                    unshifted[j] = absolute[j];
                    at += shift[j];
                    // Sizes are compared with the bind's scale, and a joint is reported once a
                    // clip. Going from 2 to 2.01 is a relative change of 0.005, above the
                    // tolerance of 0.001.
                    if (!resized[j] && std::fabs(split.scale / restScales_[j] - 1) > SizeTolerance) {
                        resized[j] = true;
                        out_.warnings.push_back("joint " + Quoted(jointNames_[j]) + " changes size in " + Quoted(name) +
                                                ": MS3D keys hold no scale, the size is left out");
                    }
                    // Keys are stored relative to the bind: undoing the bind's local transform
                    // leaves only the movement, so a joint standing as it was bound gets no turn
                    // and no shift. Relative needs the parent's entry in absolute to be this
                    // frame's, which the joint order ensures.
                    Rigid key = Inverse(bindLocals_[j]) * Relative(absolute, static_cast<int>(j));
                    previous[j] = EulerZyx(key.rotation, previous[j]);
                    au::Ms3dJoint &joint = out_.model.joints[j];
                    joint.rotationKeys.push_back({time, ToFloat(previous[j])});
                    // Translations are scaled like the vertices but take no offset, since a key is
                    // a difference from a rest that already has it.
                    joint.translationKeys.push_back({time, ToFloat(key.translation * out_.placement.scale)});
                }
                feet.Add(unshifted);
            }
            double travel = 0;
            // The straight distance from first to last frame, so a root that returns to its start
            // has not travelled; of several roots the farthest counts.
            for (size_t j = 0; j < jointNodes_.size(); ++j)
                if (jointParents_[j] < 0)
                    travel = std::max(travel, std::hypot(last[j].x - first[j].x, last[j].z - first[j].z));
            double seconds = (plan.frames - 1) / fps_;
            // The larger wins: a walk on the spot has no travel and is measured by its feet, while
            // a glide without standing feet is measured by its root. A clip of one frame lasts 0
            // seconds and gets no speed.
            double speed = std::max(seconds > 0 ? travel / seconds : 0, feet.Speed(fps_));
            // Start and end are both inclusive frame numbers. The last value tells whether a root
            // itself travels at 0.5 units a second or more after scaling; speed found from the
            // feet does not set it.
            out_.clips.push_back({name, timeline, timeline + plan.frames - 1, plan.file, speed * out_.placement.scale,
                                  seconds > 0 && travel * out_.placement.scale / seconds >= MovingRoot});
            timeline += plan.frames;
        }
        out_.model.totalFrames = timeline;
        // The clip table travels in the model comment, which is written only with the sections, so
        // a model with clips has both on.
        if (!out_.clips.empty()) {
            out_.model.sections = true;
            out_.model.hasModelComment = true;
            out_.model.modelComment = ClipTable(out_.clips, out_.animationSpeed);
            if (out_.model.modelComment.size() > solidar::Ms3dMaxComment)
                return Fail("the names of " + std::to_string(out_.clips.size()) + " clips take " +
                            std::to_string(out_.model.modelComment.size()) + " bytes: an MS3D comment holds at most " +
                            std::to_string(solidar::Ms3dMaxComment) + " (keep fewer with --clip)");
        }
        return true;
    }

    bool BuildMaterials() {
        if (materials_.size() > static_cast<size_t>(MaxMaterials))
            return Fail(std::to_string(materials_.size()) + " materials: an MS3D file holds at most " +
                        std::to_string(MaxMaterials));
        for (size_t g = 0; g < materials_.size(); ++g) {
            const aiMaterial &material = *scene_.mMaterials[materials_[g]];
            std::string name = Cut(material.GetName().length > 0 ? material.GetName().C_Str() : "material" + std::to_string(g));
            out_.model.groups[g].name = name;
            out_.model.materials.push_back({name, textures_.ForMaterial(materials_[g])});
        }
        return true;
    }

    const aiScene &scene_;
    const std::string &input_;
    const std::vector<SourceScene> &added_;
    const ImportOptions &options_;
    ImportedModel &out_;
    SceneNodes nodes_;
    Matrix4 axes_;
    bool upIsZ_;        // the source's up axis is its z
    double unitScale_;  // centimetres a source unit, when the file says
    double fps_;
    TextureCollector textures_;
    std::string *error_ = nullptr;

    std::vector<MeshInstance> instances_;
    std::vector<AnimationPlan> animations_;
    std::vector<Matrix4> rest_;         // per node
    std::vector<Matrix4> bind_;         // per node: rest_, bones where their meshes were bound
    std::vector<int> jointOfNode_;      // per node, -1: none
    std::vector<int> jointNodes_;       // per joint
    std::vector<int> jointParents_;     // per joint
    std::vector<std::string> jointNames_;
    std::vector<Rigid> restJoints_;     // model space, unscaled
    std::vector<double> restScales_;
    std::vector<Rigid> bindLocals_;     // relative to the parent joint, unscaled
    std::vector<Vector3> positions_;    // per vertex, model space, unscaled
    double restHeight_ = 0;             // unscaled
    Vector3 offset_;
    std::map<unsigned, int> groupOfMaterial_;
    std::vector<unsigned> materials_;   // source material per group
};

}  // namespace

std::string ClipTable(const std::vector<Clip> &clips, int animationSpeed) {
    // Two clips at speed 2 can give the lines "solidar clips 1", "animspeed 2", "clip 0 40 Walk"
    // and "clip 41 60 Run"; the name comes last, so it may contain spaces.
    std::string table = "solidar clips 1\nanimspeed " + std::to_string(animationSpeed) + "\n";
    for (const Clip &clip : clips)
        table += "clip " + std::to_string(clip.start) + " " + std::to_string(clip.end) + " " + clip.name + "\n";
    return table;
}

double MovementSpeedOf(const Clip &clip) {
    // At the fixed view a unit at the model's feet is half the reference height over the
    // view distance in pixels.
    double pixelsPerUnit = (ReferenceScreenHeight / 2.0) / FixedViewDistance;
    // Units a second times pixels a unit, over frames a second, gives pixels a game frame. Half
    // the reference height is 100 pixels, so FixedViewDistance units a second are 100 pixels a
    // second, or 2.5 a frame at 40 frames a second.
    return clip.groundSpeed * pixelsPerUnit / EngineFramesPerSecond;
}

bool ImportModel(const std::string &input, const std::string &outputStem, const ImportOptions &options,
                 ImportedModel *out, std::string *error) {
    *out = ImportedModel();
    // 0 is allowed and leaves the speed to ChooseAnimationSpeed.
    if (options.animationSpeed < 0 || options.animationSpeed > MaxAnimationSpeed) {
        *error = "the AnimationSpeed must be from 1 to " + std::to_string(MaxAnimationSpeed);
        return false;
    }
    // One importer a file: each owns its scene.
    std::vector<std::unique_ptr<Assimp::Importer>> importers;
    std::vector<SourceScene> scenes;
    // Index 0 is the model's file, later ones the --add files. The scenes stay loaded until the
    // function returns, since the Builder points into them.
    for (size_t i = 0; i <= options.add.size(); ++i) {
        const std::string &path = i == 0 ? input : options.add[i - 1];
        importers.push_back(std::make_unique<Assimp::Importer>());
        const aiScene *scene = ReadScene(*importers.back(), path);
        if (scene == nullptr) {
            *error = importers.back()->GetErrorString();
            if (error->empty()) *error = "assimp read no scene";
            if (i > 0) *error = path + ": " + *error;
            return false;
        }
        if (i > 0 && scene->mNumAnimations == 0) {
            *error = path + ": --add takes a file with clips, and it has none";
            return false;
        }
        scenes.push_back({scene, path});
    }
    const aiScene &scene = *scenes[0].scene;
    std::vector<SourceScene> added(scenes.begin() + 1, scenes.end());
    SourceAxes detected = DetectAxes(scene, input);
    Matrix4 axes = ChooseAxes(detected, options, &out->orientation);
    // The speed must be set before the Builder is made: its sampling rate follows from it, 20
    // keyframes a second at speed 2, and its error text and clip table quote it.
    out->animationSpeed = ChooseAnimationSpeed(scenes, options.animationSpeed, &out->animationSpeedReason);
    Builder builder(scene, input, added, outputStem, options, axes, axes[1][2] != 0, detected.unitScale,
                    EngineFramesPerSecond / double(out->animationSpeed), out);
    // A failed run may have filled part of the result, so the result is reset before returning
    // false.
    if (builder.Run(error)) return true;
    *out = ImportedModel();
    return false;
}

}  // namespace solidar_importer
