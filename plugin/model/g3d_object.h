// One loaded model: mesh, materials, skeleton, 54 animation slots and its placement.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/shd_format.h"
#include "model/clip_table.h"
#include "math/matrix3x4.h"
#include "math/vector3.h"

struct BITMAP;

namespace solidar {

enum ModelKind : int8_t { NoModel = -1, EmdModel = 0, Ms3dModel = 1 };

constexpr int AnimationSlotCount = 54;  // 0-3 default views, 4 + n extra animation n
constexpr int MaxAnimationSlot = AnimationSlotCount - 1;

// Triangle::renderFlags bits, written by Render and read by DrawOutline.
enum RenderFlag : int32_t { InView = 1, BackFacing = 2 };

struct Group {
    int32_t triangleCount = 0;
    std::unique_ptr<int32_t[]> triangleIndices;  // null when triangleCount is 0
    int32_t materialIndex = -1;                  // -1 = no material
};

struct Triangle {
    int32_t vertexIndices[3];
    float u[3];  // texels after loading (fractions in the file)
    float v[3];
    int32_t neighbours[3];  // edge k = corner k to (k+1)%3: 1 + triangle index, 0 = none
    int32_t renderFlags;
};

// A level of the model's triangles and their groups, over the same vertices: the one not
// drawn now, which ShowSimplifiedMesh trades with the model's own arrays.
struct MeshLevel {
    int32_t groupCount = 0;
    std::unique_ptr<Group[]> groups;
    int32_t triangleCount = 0;  // 0 = the model has no simplified mesh
    std::unique_ptr<Triangle[]> triangles;
};

// One vertex as the last render saw it: filled once per render, so that each triangle only
// gathers its corners, and read by the outline pass after it.
struct RenderVertex {
    float x, y, z;     // view space
    float sx, sy;      // projected onto the screen; meaningless at or behind the eye
    int32_t clipCode;  // the sides of the view volume it lies beyond
    int32_t light;     // light value 0-255, in the modes lit per vertex
    int32_t drawable;  // 1 when its projected point may be handed to Allegro as it is
};

// A triangle the last render flagged InView and BackFacing, with what the outline needs of
// it: its corners and the triangles across its edges.
struct SilhouetteCandidate {
    int32_t vertexIndices[3];
    int32_t neighbours[3];
};

// What a render keeps besides the flags: its per-vertex and per-face results, for its own
// later steps and for the outline pass after it. Sized at load (SizeRenderScratch), so a
// render allocates nothing.
struct RenderScratch {
    std::vector<RenderVertex> vertices;   // one per vertex
    std::vector<Vector3> worldVertices;   // one per vertex, in eFlat: posed, in world space
    // Entry 1 + t: triangle t's renderFlags, packed; entry 0 stands for no triangle, a front
    // face in view, so that a neighbour number (0 for none) reads its neighbour's flags.
    std::vector<uint8_t> faceFlags;
    // One per triangle entry of the groups:
    std::vector<SilhouetteCandidate> candidates;  // the faces flagged InView and BackFacing
    std::vector<int32_t> drawnFaces;              // of one group, the faces to draw
    std::vector<int32_t> faceLights;              // their light values in eFlat
    int32_t candidateCount = 0;
    bool valid = false;  // holds the results of a render of the model as it is
};

struct Joint {
    Vector3 position;  // MS3D: offset from the parent; EMD: pivot in model space
    Vector3 rotation;  // MS3D: bind rotation; EMD: zero
    int32_t vertexCount = 0;
    std::unique_ptr<int32_t[]> vertexIndices;  // ascending; the vertices following it alone
    int32_t parent = -1;  // smaller than the joint's own index; root: -1 (EMD: any negative)
    Matrix3x4 localMatrix;
    Matrix3x4 absoluteMatrix;  // the last pose's; from set-up on, the rest pose
    Matrix3x4 inverseBindMatrix;  // model space to the joint's space at rest (EMD: identity)
    // Its vertices in the model's skinBlocks: blockCount from firstBlock on, of which the
    // first simplifiedBlockCount hold those the simplified mesh uses.
    int32_t firstBlock = 0;
    int32_t blockCount = 0;
    int32_t simplifiedBlockCount = 0;
};

// Four of a joint's vertices as posing reads them, a lane each: copies of their vertices and
// normals (in the joint's space for an MS3D model), side by side, and their numbers. A block
// the vertices do not fill repeats its last vertex in the lanes left.
struct SkinBlock {
    alignas(16) float x[4];
    float y[4], z[4];
    float normalX[4], normalY[4], normalZ[4];
    int32_t vertex[4];
};

// A vertex that follows several joints, each by its weight. The weights sum to 1; a place
// not used has weight 0 and the vertex's first joint, so posing reads every place.
constexpr int MaxVertexJoints = 4;
struct WeightedVertex {
    int32_t vertex;
    int32_t joints[MaxVertexJoints];
    float weights[MaxVertexJoints];
};

// One joint's map from model space as the last pose left it, for the weighted vertices:
// the four columns of the point map and the three of the normal map, each padded to four.
struct SkinColumns {
    alignas(16) float point[4][4];
    float normal[3][4];
};

struct AnimationKey {
    float frame;
    Vector3 value;
};

struct JointTrack {
    std::unique_ptr<AnimationKey[]> translationKeys;
    std::unique_ptr<AnimationKey[]> rotationKeys;
    std::unique_ptr<AnimationKey[]> scaleKeys;  // only in slots loaded from .esq
};

struct AnimationSlot {
    int32_t frameCount = 0;  // 0 = empty
    std::unique_ptr<JointTrack[]> tracks;  // one per joint
};

// What a model file names beyond what the object keeps, for inspecting a model.
struct TextureDescription {
    std::string name;  // as stored in the file
    std::string path;  // where it was looked for; empty when the material names none
    std::string refusal;  // why a named texture was not loaded; empty when it was
};
struct ModelDescription {
    std::vector<TextureDescription> textures;  // one per material
    std::vector<std::string> jointNames;       // MS3D only
    int32_t animationFrames = 0;  // frames of an animation stored in an MS3D model file, 0 = none
    std::string comment;          // MS3D: the model's own comment, "" = none
    std::vector<Clip> clips;      // the clip table of the comment
};

class G3DObject;
// Sizes the render's scratch to the mesh; allocates only when the mesh has changed size.
void SizeRenderScratch(G3DObject &model);
// A slot number in range whose animation has frames: the only kind UpdatePose can play.
bool PlayableSlot(const G3DObject &model, int slot);
// Where a point given around the joint's place at rest, in the model's axes, is in the last
// pose (at rest before the first): the joint's pose with its turn at rest undone. joint
// must be one of the model's.
void JointHoldMatrix(const G3DObject &model, int32_t joint, Matrix3x4 &out);
// The vertices a pose at the simplified mesh left as they were (partlyPosed), posed where
// that pose's joints put them, with the bits a whole pose gives; nothing when none were.
void PoseLeftOutVertices(G3DObject &model);

// The one message buffer every failing load or slot operation fills (cut to 255).
extern char errorMessage[256];

class G3DObject {
public:
    int8_t modelKind = NoModel;
    int32_t groupCount = 0;
    std::unique_ptr<Group[]> groups;
    int32_t vertexCount = 0;
    std::unique_ptr<Vector3[]> vertices;
    std::unique_ptr<Vector3[]> normals;
    std::unique_ptr<Vector3[]> posedVertices;
    std::unique_ptr<Vector3[]> posedNormals;
    int32_t triangleCount = 0;
    std::unique_ptr<Triangle[]> triangles;
    int32_t materialCount = 0;
    std::unique_ptr<BITMAP *[]> textures;  // owned; null = untextured material
    int32_t jointCount = 0;
    std::unique_ptr<Joint[]> joints;
    // Vertices bound to more than one joint (MS3D only); their vertices and normals stay in
    // model space. Those the simplified mesh uses come first, simplifiedWeightedCount of
    // them. skinColumns: one per joint when there are any, posing's scratch.
    int32_t weightedVertexCount = 0;
    int32_t simplifiedWeightedCount = 0;
    std::unique_ptr<WeightedVertex[]> weightedVertices;
    std::unique_ptr<SkinColumns[]> skinColumns;
    // The vertices bound to one joint each, joint after joint (Joint::firstBlock).
    int32_t skinBlockCount = 0;
    std::unique_ptr<SkinBlock[]> skinBlocks;
    AnimationSlot animations[AnimationSlotCount];
    Vector3 position{0, 0, 0};
    Vector3 orientation{0, 0, 0};  // radians, see SetOrientation
    float scale = 1.0f;
    Matrix3x4 modelMatrix;
    Matrix3x4 modelViewMatrix;
    Matrix3x4 rotationMatrix;
    RenderScratch render;
    // The full mesh while the simplified one is drawn, the simplified one otherwise.
    MeshLevel otherLevel;
    uint8_t simplifiedShown = 0;
    // The vertices the simplified mesh's corners name, ascending (none without one): all that
    // posing moves and drawing reads while it is shown.
    int32_t simplifiedVertexCount = 0;
    std::unique_ptr<int32_t[]> simplifiedVertices;
    // The last pose moved only simplifiedVertices; showing the full mesh poses the rest.
    uint8_t partlyPosed = 0;
    // What the arrays above take, as counted in modelBytesHeld (textures apart).
    int64_t heldBytes = 0;

    G3DObject();
    ~G3DObject();
    G3DObject(const G3DObject &) = delete;
    G3DObject &operator=(const G3DObject &) = delete;

    // Dispatch by extension (case-insensitive). 1 = loaded, replacing any model held before
    // together with its animation slots; 0 = refused with errorMessage filled and the object
    // unchanged.
    int LoadModel(const char *path);
    // The same, also describing the file when it loads (description may be null).
    int LoadModel(const char *path, ModelDescription *description);
    // What LoadModel(path, description) returns and describes, without building the mesh
    // (normals, neighbours, joints) or keeping anything: for a tool reporting on a model the
    // game loads itself. A texture not loaded has its refusal filled.
    static int DescribeModel(const char *path, ModelDescription *description);
    int LoadAnimation(int slot, int startFrame, int endFrame, const char *path);
    int DeleteAnimation(int slot);
    // Caller's angles in radians, mapped by model kind onto orientation.
    void SetOrientation(float x, float y, float z);

    // Poses posedVertices/posedNormals at a fractional frame of a filled slot; 0 for a
    // bad or empty slot. Allocates nothing.
    int UpdatePose(int slot, float frame);

    // Reads a .shd cel-shading map into celShadingMap, as many entries as the file has
    // lines; 0 with errorMessage and the map unchanged when the name or the file is refused.
    static int LoadLightMap(const char *filename, int8_t (&celShadingMap)[CelShadingBands]);

private:
    struct ScratchTag {};
    // A model under construction: leaves errorMessage alone.
    explicit G3DObject(ScratchTag);
    // describeOnly: stop once the file and its textures are read, keeping nothing.
    int Load(const char *path, ModelDescription *description, bool describeOnly);
    int LoadMS3D(const char *path, ModelDescription *description, bool describeOnly);
    int LoadEMD(const char *path, ModelDescription *description, bool describeOnly);
    int LoadMS3DAnimation(int slot, int startFrame, int endFrame, const char *path);
    int LoadESQ(int slot, int startFrame, int endFrame, const char *path);
    // Releases the model held (mesh, textures, joints, every slot) and takes fresh's.
    void AdoptModel(G3DObject &fresh);
    void ReleaseModel();
    // Brings heldBytes and modelBytesHeld up to the arrays held now.
    void Recount();
    // Whether slot, filled with frameCount frames of kinds key arrays a joint, keeps the
    // model and the game within their budgets; false with errorMessage otherwise.
    bool SlotFitsBudgets(int slot, int64_t frameCount, int kinds, const char *path) const;
};

// The memory of a model's arrays, textures apart, from its counts.
int64_t ModelArrayBytes(const G3DObject &model);
// The memory of its textures, each counted once however many materials name it.
int64_t ModelTextureBytes(const G3DObject &model);

}  // namespace solidar
