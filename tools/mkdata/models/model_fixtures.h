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

int32_t readI32(const std::vector<uint8_t>& b, size_t at);
void writeI32(std::vector<uint8_t>& b, size_t at, int32_t v);
void writeI16(std::vector<uint8_t>& b, size_t at, int16_t v);

} // namespace studio
