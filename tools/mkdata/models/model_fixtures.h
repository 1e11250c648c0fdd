// Small studio models for tests and fuzz seeds: the three-bone "tiny" model with its variants (separate
// texture file, sequence groups, odd texture sizes) and a table of corrupted files.
#pragma once

#include "core/exceptions.h"
#include "tools/mkdata/models/studio_writer.h"

namespace studio {

struct TinyOptions {
    bool separateTextures = false;
    int groups = 1; // sequences "g1", "g2"... go into groups 1..groups-1
    int texWidth = 8, texHeight = 8;
};

// Bones "Bip01" (root), "Bip01 Head" at (0,0,60), "Bip01 L Hand" at (20,0,40); one hit box each (the
// root's box overlaps the head's); sequences "idle1" (2 static frames at 10 fps) and "runs" (300 frames
// at 30 fps whose head channels span two runs that store fewer values than they cover).
Model tinyModel(const TinyOptions& options = {});

// Values the "runs" sequence gives the head's rotation z and position x at frame f.
float tinyRunsRotation(int frame);
float tinyRunsPosition(int frame);

struct CorruptModel {
    std::string name;
    std::vector<uint8_t> bytes;
    ErrorKind kind; // what the loader must report
};
// Variants of the tiny model's main file, each broken in one place.
std::vector<CorruptModel> corruptTinyModels();

// The tiny model whose one body part holds `submodels` records, all naming the first record's blocks of
// 2,048 vertices and normals and its mesh: about 112 bytes a record, for the loader's memory.
std::vector<uint8_t> sharedBlockModel(int submodels);

// The tiny model with one chain of `strips` three-vertex strips and as many meshes, mesh i starting at
// strip i: each mesh in a submodel of its own (one is drawn at a time), or all in one submodel (a draw
// walks the chain's tail once for every mesh).
std::vector<uint8_t> chainedMeshModel(int strips, bool oneSubmodel);

int32_t readI32(const std::vector<uint8_t>& b, size_t at);
void writeI32(std::vector<uint8_t>& b, size_t at, int32_t v);
void writeI16(std::vector<uint8_t>& b, size_t at, int16_t v);

} // namespace studio
