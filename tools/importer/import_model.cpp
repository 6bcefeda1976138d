#include "importer/import_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "importer/material_textures.h"
#include "importer/node_animation.h"
#include "importer/rigid_transform.h"
#include "importer/isolated_reading.h"
#include "importer/source_axes.h"
#include "model/names.h"

namespace solidar_importer {

namespace {

namespace au = solidar_authoring;
using au::FixedViewDistance;
using au::ReferenceScreenHeight;

constexpr double SizeTolerance = 1e-3;  // relative change of a joint's scale that is reported
constexpr double LyingRatio = 3;  // a model this many times deeper than tall is taken to lie down

// One mesh of the scene placed by one node.
struct MeshInstance {
    int node;
    unsigned mesh;
};

struct AnimationPlan {
    const aiAnimation *animation;
    std::vector<int> channels;  // per node
    int frames;                 // samples, both ends included
};

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// At most MaxNameLength bytes, not cut inside a UTF-8 sequence.
std::string Cut(const std::string &name, size_t length = MaxNameLength) {
    if (name.size() <= length) return name;
    size_t n = length;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

// The source's up and front as the options or the file give them, and the words for it.
Matrix4 ChooseAxes(const SourceAxes &detected, const ImportOptions &options, std::string *orientation) {
    SignedAxis up = detected.up;
    if (options.up) up = *options.up == UpAxis::Z ? SignedAxis{2, 1} : SignedAxis{1, 1};
    SignedAxis front = detected.front;
    if (options.facing) {
        const SignedAxis facings[] = {{2, 1}, {2, -1}, {0, 1}, {0, -1}};
        front = FrontOfFacing(up, facings[static_cast<int>(*options.facing)]);
    } else if (up.axis != detected.up.axis || up.sign != detected.up.sign) {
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

// The most keys a second any channel of the scene holds.
double SourceKeyRate(const aiScene &scene) {
    double rate = 0;
    for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
        const aiAnimation &animation = *scene.mAnimations[a];
        double seconds = animation.mDuration / TicksPerSecond(animation);
        if (!std::isfinite(seconds) || !(seconds > 0)) continue;
        for (unsigned c = 0; c < animation.mNumChannels; ++c) {
            const aiNodeAnim &channel = *animation.mChannels[c];
            unsigned keys = std::max({channel.mNumPositionKeys, channel.mNumRotationKeys, channel.mNumScalingKeys});
            if (keys > 1) rate = std::max(rate, (keys - 1) / seconds);
        }
    }
    return rate;
}

// The AnimationSpeed whose keyframe rate (40 / speed a second) is at least the source's own,
// so that no key is lost, but no slower than 4 (10 keys a second): the engine takes the
// same speed for walking frames and turns.
int ChooseAnimationSpeed(const aiScene &scene, int asked, std::string *reason) {
    if (asked > 0) {
        *reason = "as --animspeed says";
        return asked;
    }
    double rate = SourceKeyRate(scene);
    int speed = rate > 0 ? static_cast<int>(std::floor(EngineFramesPerSecond / rate + 1e-9)) : 1;
    speed = std::clamp(speed, 1, 4);
    char text[160];
    if (rate > 0)
        std::snprintf(text, sizeof text, "the file keys its clips up to %.3g times a second; %d keyframes a second keep them",
                      rate, EngineFramesPerSecond / speed);
    else
        std::snprintf(text, sizeof text, "a keyframe every game frame");
    *reason = text;
    return speed;
}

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

class Builder {
public:
    Builder(const aiScene &scene, const std::string &input, const std::string &stem, const ImportOptions &options,
            const Matrix4 &axes, bool upIsZ, double unitScale, double fps, ImportedModel *out)
        : scene_(scene), options_(options), out_(*out), nodes_(ListNodes(scene)), axes_(axes), upIsZ_(upIsZ),
          unitScale_(unitScale), fps_(fps),
          textures_(scene, InputFolder(input), stem, &out->textures, &out->warnings) {}

    bool Run(std::string *error) {
        error_ = error;
        return FindMeshes() && PlanAnimations() && ChooseJoints() && BuildMesh() && Place() && BuildJoints() &&
               SampleAnimations() && BuildMaterials();
    }

private:
    static std::string InputFolder(const std::string &input) {
        std::string folder = std::filesystem::path(input).parent_path().string();
        return folder.empty() ? "" : folder + "/";
    }

    bool Fail(const std::string &what) {
        *error_ = what;
        return false;
    }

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
        return true;
    }

    bool PlanAnimations() {
        double total = 0;
        for (unsigned a = 0; a < scene_.mNumAnimations; ++a) {
            const aiAnimation &animation = *scene_.mAnimations[a];
            double seconds = animation.mDuration / TicksPerSecond(animation);
            if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
            double frames = std::floor(seconds * fps_ + 0.5) + 1;
            total += frames;
            if (total > MaxFrames) continue;  // refused below
            animations_.push_back({&animation, ChannelsOfNodes(nodes_, animation), static_cast<int>(frames)});
        }
        if (total > MaxFrames)
            return Fail("the animations need " + std::to_string(static_cast<long long>(std::min(total, 1e18))) +
                        " keyframes at AnimationSpeed " + std::to_string(out_.animationSpeed) +
                        ": an MS3D joint holds at most " + std::to_string(MaxFrames) +
                        " keys (give a higher --animspeed)");
        return true;
    }

    double Ticks(const AnimationPlan &plan, int frame) const {
        double ticks = frame / fps_ * TicksPerSecond(*plan.animation);
        return std::min(ticks, std::max(plan.animation->mDuration, 0.0));
    }

    // Nodes whose transform any animation changes.
    std::vector<bool> AnimatedNodes() const {
        std::vector<bool> animated(nodes_.nodes.size(), false);
        for (const AnimationPlan &plan : animations_) {
            for (size_t n = 0; n < nodes_.nodes.size(); ++n) {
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

    int NearestJoint(int node) const {
        for (; node >= 0; node = nodes_.parents[node])
            if (jointOfNode_[node] >= 0) return jointOfNode_[node];
        return -1;
    }

    bool BuildMesh() {
        GlobalTransforms(nodes_, nullptr, {}, 0, &rest_);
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
        size_t shared = 0, unbound = 0;
        for (const MeshInstance &instance : instances_) {
            const aiMesh &mesh = *scene_.mMeshes[instance.mesh];
            std::vector<int> bone(mesh.mNumVertices, -1);
            std::vector<float> weight(mesh.mNumVertices, 0);
            std::vector<int> weights(mesh.mNumVertices, 0);
            for (unsigned b = 0; b < mesh.mNumBones; ++b) {
                const aiBone &source = *mesh.mBones[b];
                for (unsigned w = 0; w < source.mNumWeights; ++w) {
                    unsigned v = source.mWeights[w].mVertexId;
                    if (v >= mesh.mNumVertices || !(source.mWeights[w].mWeight > 0)) continue;
                    ++weights[v];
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
                Matrix4 place = bone[v] >= 0 ? rest_[node] * ToDouble(mesh.mBones[bone[v]]->mOffsetMatrix)
                                             : rest_[instance.node];
                mirrored[v] = place.Determinant() < 0;
                int jointIndex = bone[v] >= 0 ? jointOfNode_[node] : mesh.mNumBones == 0 ? NearestJoint(instance.node) : -1;
                if (mesh.mNumBones > 0 && bone[v] < 0) ++unbound;
                if (weights[v] > 1) ++shared;
                const aiVector3D &p = mesh.mVertices[v];
                Vector3 position = Apply(axes_ * place, Vector3(p.x, p.y, p.z));
                if (!Finite(position)) return Fail("a vertex of mesh " + Quoted(mesh.mName.C_Str()) + " is not a finite number");
                positions_.push_back(position);
                out_.model.vertices.push_back({{}, static_cast<int8_t>(jointIndex)});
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
        if (out_.model.triangles.empty()) return Fail("no triangles to import");
        if (shared > 0)
            out_.warnings.push_back(std::to_string(shared) +
                                    " vertices had more than one bone weight: each is bound to its largest");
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
        if ((hi.y - lo.y) * LyingRatio < hi.z - lo.z) {
            char text[240];
            std::snprintf(text, sizeof text,
                          "the model is %.3g units tall but %.3g deep: it may be lying down; look at the sheet and "
                          "if it is, import again with --up %s",
                          hi.y - lo.y, hi.z - lo.z, upIsZ_ ? "y" : "z");
            out_.warnings.push_back(text);
        }
        double scale = options_.scale * unitScale_;
        if (!(scale > 0)) {
            if (!(hi.y > lo.y)) return Fail("the model has no height to size it by (give --scale)");
            scale = FixedViewScale(centre);
        }
        Placement &placement = out_.placement;
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c) placement.axes[r][c] = axes_[r][c];
        placement.scale = scale;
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
        double low = 0, high = deepest > 0 ? (FixedViewDistance - 1) / deepest : 1;
        while (deepest <= 0 && drawn(high) < options_.heightPixels) high *= 2;
        if (drawn(high) < options_.heightPixels) return high;  // as tall as the view allows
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
            SplitTransform split = JointTransform(rest_, static_cast<int>(j));
            if (!split.uniform)
                out_.warnings.push_back("joint " + Quoted(nodes_.nodes[jointNodes_[j]]->mName.C_Str()) +
                                        " is stretched or mirrored: the joint keeps its rotation only");
            restJoints_.push_back(split.rigid);
            restScales_.push_back(split.scale);
            std::string source = nodes_.nodes[jointNodes_[j]]->mName.C_Str();
            std::string name = Cut(source.empty() ? "joint" + std::to_string(j) : source);
            for (int n = 2; used.count(solidar::LowerAscii(name.c_str())); ++n) {
                std::string suffix = "~" + std::to_string(n);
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
            if (jointParents_[j] < 0) position += offset_;
            joint.position = ToFloat(position);
            out_.model.joints.push_back(joint);
        }
        return true;
    }

    bool SampleAnimations() {
        out_.model.fps = static_cast<float>(fps_);
        int timeline = 0;
        std::vector<Matrix4> globals;
        std::vector<Rigid> absolute(jointNodes_.size());
        for (size_t a = 0; a < animations_.size(); ++a) {
            const AnimationPlan &plan = animations_[a];
            std::string name = plan.animation->mName.length > 0 ? plan.animation->mName.C_Str()
                                                                 : "animation " + std::to_string(a);
            std::vector<Vector3> previous(jointNodes_.size(), Vector3(0, 0, 0));
            std::vector<bool> resized(jointNodes_.size(), false);
            for (int f = 0; f < plan.frames; ++f) {
                GlobalTransforms(nodes_, plan.animation, plan.channels, Ticks(plan, f), &globals);
                float time = static_cast<float>((timeline + f) / fps_);
                for (size_t j = 0; j < jointNodes_.size(); ++j) {
                    SplitTransform split = JointTransform(globals, static_cast<int>(j));
                    absolute[j] = split.rigid;
                    if (!resized[j] && std::fabs(split.scale / restScales_[j] - 1) > SizeTolerance) {
                        resized[j] = true;
                        out_.warnings.push_back("joint " + Quoted(jointNames_[j]) + " changes size in " + Quoted(name) +
                                                ": MS3D keys hold no scale, the size is left out");
                    }
                    Rigid key = Inverse(bindLocals_[j]) * Relative(absolute, static_cast<int>(j));
                    previous[j] = EulerZyx(key.rotation, previous[j]);
                    au::Ms3dJoint &joint = out_.model.joints[j];
                    joint.rotationKeys.push_back({time, ToFloat(previous[j])});
                    joint.translationKeys.push_back({time, ToFloat(key.translation * out_.placement.scale)});
                }
            }
            out_.clips.push_back({name, timeline, timeline + plan.frames - 1});
            timeline += plan.frames;
        }
        out_.model.totalFrames = timeline;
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
    std::vector<int> jointOfNode_;      // per node, -1: none
    std::vector<int> jointNodes_;       // per joint
    std::vector<int> jointParents_;     // per joint
    std::vector<std::string> jointNames_;
    std::vector<Rigid> restJoints_;     // model space, unscaled
    std::vector<double> restScales_;
    std::vector<Rigid> bindLocals_;     // relative to the parent joint, unscaled
    std::vector<Vector3> positions_;    // per vertex, model space, unscaled
    Vector3 offset_;
    std::map<unsigned, int> groupOfMaterial_;
    std::vector<unsigned> materials_;   // source material per group
};

}  // namespace

bool ImportModel(const std::string &input, const std::string &outputStem, const ImportOptions &options,
                 ImportedModel *out, std::string *error) {
    *out = ImportedModel();
    if (options.animationSpeed < 0 || options.animationSpeed > MaxAnimationSpeed) {
        *error = "the AnimationSpeed must be from 1 to " + std::to_string(MaxAnimationSpeed);
        return false;
    }
    Assimp::Importer importer;
    const aiScene *scene = ReadSceneIsolated(importer, input, options.limits, error);
    if (scene == nullptr) return false;
    SourceAxes detected = DetectAxes(*scene, input);
    Matrix4 axes = ChooseAxes(detected, options, &out->orientation);
    out->animationSpeed = ChooseAnimationSpeed(*scene, options.animationSpeed, &out->animationSpeedReason);
    Builder builder(*scene, input, outputStem, options, axes, axes[1][2] != 0, detected.unitScale,
                    EngineFramesPerSecond / double(out->animationSpeed), out);
    if (builder.Run(error)) return true;
    *out = ImportedModel();
    return false;
}

}  // namespace solidar_importer
