// Writer of studio model files (version 10): a model described in memory becomes the main file and,
// when asked, its separate texture file and sequence-group files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace studio {

using V3 = std::array<float, 3>;

struct Bone {
    std::string name;
    int parent = -1;
    std::array<float, 6> value{}; // position x, y, z and rotation x, y, z (radians)
    std::array<int, 6> controller{-1, -1, -1, -1, -1, -1};
};

struct Controller {
    int bone = 0, type = 0;
    float start = 0, end = 0;
    int index = 0;
};

struct HitBox {
    int bone = 0, group = 0;
    V3 min{}, max{};
};

// Absolute channel values, one per frame; an empty channel is not animated (the bone's value holds).
using Channel = std::vector<float>;

struct Sequence {
    std::string label;
    float fps = 10;
    int frames = 2;
    int motionType = 0, motionBone = 0;
    int group = 0;
    int blends = 1;
    // blends x bones entries (blend-major), each the six channels of one bone; may be empty (static).
    std::vector<std::array<Channel, 6>> anim;
};

struct Texture {
    std::string name;
    int flags = 0;
    int width = 8, height = 8;
    std::vector<uint8_t> indexes; // width x height palette indexes
    std::vector<uint8_t> palette; // 768 bytes
};

struct TriCommand {
    bool fan = false;
    std::vector<std::array<int16_t, 4>> verts; // vertex, normal, s, t
};

struct Mesh {
    int skinRef = 0;
    int normalCount = 0;
    std::vector<TriCommand> commands;
};

struct Submodel {
    std::string name;
    std::vector<V3> verts;
    std::vector<uint8_t> vertBones;
    std::vector<V3> norms;
    std::vector<uint8_t> normBones;
    std::vector<Mesh> meshes;
};

struct BodyPart {
    std::string name;
    int base = 1;
    std::vector<Submodel> submodels;
};

struct Attachment {
    int bone = 0;
    V3 pos{};
};

struct Model {
    std::string name;
    V3 eye{};
    std::vector<Bone> bones;
    std::vector<Controller> controllers;
    std::vector<HitBox> hitBoxes;
    std::vector<Sequence> sequences;
    int groupCount = 1;
    std::vector<Texture> textures;
    int skinRefs = 0, skinFamilies = 1;
    std::vector<int16_t> skinTable; // families x skinRefs
    std::vector<BodyPart> bodyParts;
    std::vector<Attachment> attachments;
    bool texturesInSideFile = false; // textures and skin table go to <stem>T.mdl
};

struct Files {
    std::vector<uint8_t> main;
    std::vector<uint8_t> textures;            // empty unless texturesInSideFile
    std::vector<std::vector<uint8_t>> groups; // entry g for group g >= 1; entry 0 stays empty
};

// Scale applied to stored animation values: value = default + stored x scale.
constexpr float kPositionScale = 1.0f / 32.0f;
constexpr float kRotationScale = 1.0f / 2048.0f;

// Header size and record sizes of the format.
constexpr int kHeaderSize = 244;

Files build(const Model& m);
// Writes the main file at path and its side files beside it (<stem>T.mdl, <stem>NN.mdl).
void write(const Model& m, const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Adds a box of the given bone-local centre and half sizes to a submodel, as one mesh of six strips
// textured with skin reference skinRef over a texture of texW x texH pixels.
void addBox(Submodel& sm, int bone, V3 centre, V3 half, int skinRef, int texW, int texH);

// A palette texture: a w x h pattern of two colours (stripes every `stripe` pixels, 0 = plain).
Texture makeTexture(const std::string& name, int w, int h, std::array<uint8_t, 3> a, std::array<uint8_t, 3> b,
                    int stripe);

} // namespace studio
