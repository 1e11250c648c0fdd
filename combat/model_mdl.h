// Model_MDL: a studio model (version 10) loaded and checked once, then posed on two layers, hit-tested
// and drawn. Copies share the loaded file data.
#pragma once

#include "core/vec3.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A bone transform: 3 x 3 rotation with the translation in the fourth column.
struct Mat34 {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

struct StudioBone {
    std::string name;
    int parent = -1;
    int controller[6] = {-1, -1, -1, -1, -1, -1};
    float value[6] = {};
    float scale[6] = {};
};

struct StudioController {
    int bone = 0, type = 0;
    float start = 0, end = 0;
    int index = 0;
};

struct StudioHitBox {
    int bone = 0, group = 0;
    Vec3f min, max;
};

struct StudioSequence {
    std::string label;
    float fps = 0;
    int frames = 1;
    int motionType = 0, motionBone = 0;
    int blends = 1;
    uint32_t animOffset = 0; // inside the file of its group
    int blendType[2] = {};
    float blendStart[2] = {}, blendEnd[2] = {};
    int group = 0;
};

struct StudioTexture {
    std::string name;
    int flags = 0;
    int width = 0, height = 0;
    uint32_t pixelOffset = 0; // into the file that holds the textures
    unsigned glName = 0;      // made at load by the texture uploader
};

struct StudioMesh {
    uint32_t commandOffset = 0; // into the main file; checked at load
    int skinRef = 0;
    int normalCount = 0;
};

// Vertex and normal arrays stay in the main file, checked at load: submodels that share one block share
// its bytes rather than each holding a copy of it.
struct StudioSubmodel {
    uint32_t vertAt = 0, vertBoneAt = 0; // 12-byte positions, 1-byte bone indexes
    uint32_t normAt = 0, normBoneAt = 0;
    int vertCount = 0, normCount = 0;
    std::vector<StudioMesh> meshes;
};

struct StudioBodyPart {
    int base = 1;
    std::vector<StudioSubmodel> submodels;
};

struct StudioAttachment {
    int bone = 0;
    Vec3f pos;
};

// Everything read from a model's files, shared by every copy of the model.
struct StudioData {
    std::vector<uint8_t> file;                // the main file
    std::vector<uint8_t> textureFile;         // <stem>T.mdl when the main file has no textures
    std::vector<std::vector<uint8_t>> groups; // entry g: group g's file (entry 0 empty: group 0 is `file`)
    Vec3f eye;
    std::vector<StudioBone> bones;
    std::vector<StudioController> controllers;
    std::vector<StudioHitBox> hitBoxes;
    std::vector<StudioSequence> sequences;
    std::vector<StudioTexture> textures;
    int skinRefs = 0, skinFamilies = 0;
    std::vector<int16_t> skinTable; // families x skinRefs, each a checked texture index
    std::vector<StudioBodyPart> bodyParts;
    std::vector<StudioAttachment> attachments;
    bool separateTextures = false; // textures and skin table came from <stem>T.mdl
    // Triangle-command bytes the load's checks read: its work, which stays within a few times the file.
    uint64_t commandBytesRead = 0;
    const std::vector<uint8_t>& groupFile(int g) const { return g == 0 ? file : groups[size_t(g)]; }

    Vec3f vertex(const StudioSubmodel& s, int v) const { return vec3At(s.vertAt + 12 * uint32_t(v)); }
    int vertexBone(const StudioSubmodel& s, int v) const { return file[s.vertBoneAt + uint32_t(v)]; }
    Vec3f normal(const StudioSubmodel& s, int n) const { return vec3At(s.normAt + 12 * uint32_t(n)); }
    int normalBone(const StudioSubmodel& s, int n) const { return file[s.normBoneAt + uint32_t(n)]; }

private:
    Vec3f vec3At(size_t at) const
    {
        float f[3];
        std::memcpy(f, file.data() + at, sizeof f);
        return {f[0], f[1], f[2]};
    }
};

// A palettised image resampled to power-of-two sides of at most 256, as RGBA bytes.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
RgbaImage resampleTexture(const uint8_t* indexes, int width, int height, const uint8_t* palette);

// Turns one resampled image into a texture name; the default builds a mipmapped GL texture. Tests and
// tools without a GL context install a no-op.
using ModelTextureUploader = std::function<unsigned(const RgbaImage&)>;
void setTextureUploader(ModelTextureUploader uploader);
unsigned uploadTexture(const RgbaImage& image);

// Limits of the posing and drawing scratch; a file beyond them is refused.
constexpr int kMaxBones = 128;
constexpr int kMaxVerts = 2048;
constexpr int kMaxHitBoxes = 30;
constexpr int kMaxGroups = 32;
constexpr int kMaxControllers = 8;
constexpr int kMaxTextures = 100;
constexpr int kMaxBlends = 4;
// Largest model file (main, texture or group file) read; the data set's are below 100 KB.
constexpr uint64_t kMaxModelFileBytes = 32u << 20;

// Checks and decodes model files held in memory; throws basic_exception (Format or Limit) on any fault.
// Side files (textures, groups) are passed in when the main file asks for them.
std::shared_ptr<StudioData> parseStudioModel(const uint8_t* data, size_t size);
// Same, keeping the given bytes as the model's file rather than a copy of them.
std::shared_ptr<StudioData> parseStudioModel(std::vector<uint8_t> file);
void attachTextureFile(StudioData& d, const uint8_t* data, size_t size);
void attachTextureFile(StudioData& d, std::vector<uint8_t> file);
void attachGroupFile(StudioData& d, int group, const uint8_t* data, size_t size);
void attachGroupFile(StudioData& d, int group, std::vector<uint8_t> file);
// The checks that need every side file: mesh skins against the textures, sequences against the files
// of their groups.
void finishChecks(const StudioData& d);
void checkAnimations(const StudioData& d);
// The whole check of a model from the bytes of its files (fuzz and tool entry point): main file, then
// the texture file when the main one has no textures, then group files 1.. in order.
std::shared_ptr<StudioData> parseStudioFiles(const std::vector<const std::vector<uint8_t>*>& files);

Quat eulerToQuat(float x, float y, float z);
Quat quatBlend(Quat p, Quat q, float t);
void quatToMatrix3x4(const Quat& q, Mat34& out);
Mat34 multiplyTransforms(const Mat34& a, const Mat34& b);
Vec3f transformPoint(const Mat34& m, const Vec3f& p);
Vec3f rotateByTransposed(const Mat34& m, const Vec3f& v);
// With L = centre - origin and b = L . dir: -1 when the ray misses, else b - sqrt(r^2 - (L.L - b^2)).
float raySphereDistance(const Vec3f& origin, const Vec3f& dir, const Vec3f& centre, float radius);

class Model_MDL {
public:
    Model_MDL() = default;
    virtual ~Model_MDL() = default;
    Model_MDL(const Model_MDL&) = default;
    Model_MDL& operator=(const Model_MDL&) = default;

    // Loads path and its side files; throws basic_exception (MissingFile, Format, Limit) and then
    // leaves the model empty.
    void load(const std::string& path, bool poseCorrection);
    // Takes already parsed data (tests, tools); runs the rest of the load.
    void adopt(std::shared_ptr<const StudioData> data, bool poseCorrection);
    // Drops this model's hold on the file data (copies keep theirs).
    void freeFile();
    bool loaded() const { return data_ != nullptr; }
    const StudioData* data() const { return data_.get(); }

    int sequenceCount() const { return data_ ? int(data_->sequences.size()) : 0; }
    // Frame count of sequence n, 0 when n names no sequence (indexes from peers are checked here).
    int frameCount(int n) const;
    int selectSequence(int n);
    int selectSkinFamily(int n);
    float setControllerValue(int slot, float value);
    float setMouthValue(float value);
    float setBlendValue(int axis, float value);

    // Animation (GL-free).
    void classifyBones();
    void fitShootSpeed(float cadence);
    void fitReloadSpeed(float reloadTime);
    int setSequenceByName(const std::string& label, int layer);
    void advanceFrame(float dt, int layer);
    void poseLayer(int layer, int mode);
    void poseBones();
    // Poses both layers (mode 0, 2, 5) and draws (modes other than 0 and 5).
    void drawPlayer(int mode, int unused = 0);
    // Draws the pose the last drawPlayer made, at its origin and turn (the drawing of mode 2, put off).
    void drawPosed();
    void draw();
    std::vector<const char*> hitTest(const Vec3f& origin, const Vec3f& dir);
    bool segmentHitsHitBox(const Vec3f corners[8], const Vec3f& origin, const Vec3f& dir, Vec3f& hit,
                           Vec3f& normal) const;
    Vec3f attachmentPosition(bool mirror) const;
    // Position of attachment n (0 when the model has fewer).
    Vec3f attachmentPositionOf(int n, bool mirror) const;
    int boneIndex(const std::string& name) const;
    // Resamples one palettised image (width x height indexes followed by a 768-byte palette) and gives
    // the texture name the uploader made of it.
    static unsigned makeTexture(int width, int height, const uint8_t* pixels, const uint8_t* palette);

    // Sampling of one bone's channels at integer frame f with fraction s (sequence seq, blend b).
    Vec3f bonePositionAt(int seq, int blend, int bone, int f, float s) const;
    Quat boneRotationAt(int seq, int blend, int bone, int f, float s) const;

    // ---- state (names of the game) ----
    int upperFrameCount = 0;
    Vec3f hitPoint;
    float lightWrap = 1.5f;
    Vec3f viewRight;
    bool lowerEnded = false, upperEnded = false;
    int drawCounter = 0;
    Mat34 boneTransforms[kMaxBones];
    Vec3f origin;
    int kind = 0;
    Mat34 handMatrix;
    Vec3f flashPosition;
    Vec3f headPosition;
    Vec3f angles;
    Vec3f eyePosition;
    int layerSequence[2] = {};
    float layerFrame[2] = {};
    float layerRate[2] = {};
    float shootFrames = 0;
    float pitch = 0;
    char animSuffix[30] = {};
    char weaponName[30] = {};
    int ammo = 0;
    double zoomLevel = 0;
    int maxZoom = 0, tirs = 0, degats_max = 0, degats_min = 0, dist_deb_att = 0, dist_fin_att = 0;
    float shootSpeed = 0, reloadSpeed = 0;
    int soundSlot = 0;
    Vec3f hitBoxCorners[kMaxHitBoxes][8];
    int hitBoxCount = 0;
    int currentSequence = 0;
    float currentFrame = 0;
    bool droitier = true;
    bool unsil = false, automatique = false;
    bool crouching = false;
    bool noTurn = false;
    bool poseCorrection = false;
    int poseCounter = 0;
    uint8_t boneClass[kMaxBones] = {};
    Mat34 legTurn, crouchTwist, headPitch, bodyYaw;
    Vec3f neckPosition, spinePosition;
    Vec3f hitNormal;
    int balles_par_tir = 0;
    float deviance_h = 0, deviance_v = 0, decalage_h = 0, decalage_v = 0;
    bool isViewModel = false;
    float vitesse = 0;
    int bodyNumber = 0;
    int skinFamily = 0;
    uint8_t controllerSetting[4] = {};
    uint8_t blendSetting[2] = {};
    uint8_t mouthSetting = 0;
    float controllerAdjust[kMaxControllers] = {};

private:
    // Sampled pose of one layer or blend.
    struct Pose {
        Quat q[kMaxBones];
        Vec3f pos[kMaxBones];
    };
    void updateControllerAdjust();
    void samplePose(int seq, int blend, float frame, Pose& out) const;
    void buildClassMatrices();
    Vec3f deform(int bone, const Vec3f& p, bool forHitTest) const;
    void prepareLight();
    void drawBodyParts();
    const StudioSequence* sequence(int n) const;

    std::shared_ptr<const StudioData> data_;
    // Bones the pose looks up by name, found once by classifyBones (-1 when absent).
    int pelvisBone = -1, handBone = -1, headBone = -1, neckBone = -1, spine1Bone = -1, flashBone = -1;
    // Drawing scratch, rebuilt for each submodel.
    Vec3f lightVector;
    Vec3f boneLight[kMaxBones];
    int reflectionAge[kMaxBones] = {};
    Vec3f reflectionUp[kMaxBones], reflectionRight[kMaxBones];
};

// Bone classes of classifyBones.
enum BoneClass : uint8_t { BoneNone = 0, BoneLegs = 1, BoneHead = 2, BoneSpine = 3 };
