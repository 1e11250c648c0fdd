// Model_MDL loading: files and side files, texture resampling, sequence and skin choice, quantised
// controller and blend settings.
#include "combat/model_mdl.h"

#include "core/exceptions.h"
#include "platform/core/whole_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// One uploader for every model; left empty, uploadTexture falls back to the GL upload.
ModelTextureUploader& uploader()
{
    static ModelTextureUploader u;
    return u;
}

std::vector<uint8_t> readFile(const std::string& path, const char* what)
{
    std::vector<uint8_t> bytes;
    // Unreadable, and any result the switch does not name, ends in the Io throw after it.
    switch (readWholeFile(path, kMaxModelFileBytes, bytes)) {
    case FileReadError::Ok:
        return bytes;
    case FileReadError::Missing:
        throw basic_exception::format(ErrorKind::MissingFile, "studio model: %s %s missing", what, path.c_str());
    case FileReadError::TooLarge:
        throw basic_exception::format(ErrorKind::Limit, "studio model: %s %s above %llu bytes", what, path.c_str(),
                                      static_cast<unsigned long long>(kMaxModelFileBytes));
    case FileReadError::Unreadable:
        break;
    }
    throw basic_exception::format(ErrorKind::Io, "studio model: cannot read %s", path.c_str());
}

int nextPowerOfTwo(int v)
{
    // Smallest power of two at or above v, capped at 256: 100 gives 128, 300 gives 256, anything
    // up to 1 gives 1.
    int p = 1;
    while (p < v && p < 256)
        p *= 2;
    return p;
}

// The quantising rule shared by controllers, the mouth and blends.
float quantise(float value, float start, float end, int type, bool moduloBranch, int top, uint8_t& setting)
{
    // For types with any bit of 0x38 set, the value wraps by 360; a reversed range first negates
    // it.
    if (type & 0x38) {
        if (end < start)
            value = -value;
        // Folds the value to within 180 of the range's middle: with start 0, end 90, a value of
        // 300 exceeds 225 and becomes -60, later clamped to 0. Blends always come here;
        // controllers only when their span is 359 or less.
        if (!moduloBranch || start + 359.f >= end) {
            if (value > (start + end) * 0.5f + 180.f)
                value -= 360.f;
            if (value < (start + end) * 0.5f - 180.f)
                value += 360.f;
        } else {
            // Wider controller ranges instead reduce the value into 0..360.
            if (value > 360.f)
                value = std::fmod(value, 360.f);
            else if (value < 0.f)
                value += 360.f * std::ceil(-value / 360.f);
        }
    }
    // Equal ends would divide by zero below.
    if (end == start) {
        setting = 0;
        return start;
    }
    // Maps the range onto 0..top, NaN or infinity to 0, truncates to the byte setting and returns
    // the value that setting stands for: range -90..90, top 255, value 0 gives 127.5, setting 127,
    // returned about -0.35.
    float v = (value - start) * float(top) / (end - start);
    v = std::isfinite(v) ? std::clamp(v, 0.f, float(top)) : 0.f;
    setting = uint8_t(int(v));
    return float(setting) * (1.f / float(top)) * (end - start) + start;
}

} // namespace

// Replacing it with an empty function brings back the GL upload.
void setTextureUploader(ModelTextureUploader u) { uploader() = std::move(u); }

unsigned uploadGlTexture(const RgbaImage& image); // model_mdl_draw.cpp

unsigned uploadTexture(const RgbaImage& image)
{
    if (uploader())
        return uploader()(image);
    return uploadGlTexture(image);
}

// Each output pixel averages four source pixels sampled at the quarter and three-quarter points of
// its cell; alpha is always 255. indexes holds width x height bytes and palette 256 RGB triples.
RgbaImage resampleTexture(const uint8_t* indexes, int width, int height, const uint8_t* palette)
{
    RgbaImage out;
    out.width = nextPowerOfTwo(width);
    out.height = nextPowerOfTwo(height);
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
    // Source columns for each output column, computed once for all rows: width 100 into 128 puts
    // column 0 at 0 and 0, column 127 at 99 and 99.
    std::vector<int> col1(size_t(out.width)), col2(size_t(out.width));
    for (int i = 0; i < out.width; ++i) {
        col1[size_t(i)] = int((i + 0.25) * width / out.width);
        col2[size_t(i)] = int((i + 0.75) * width / out.width);
    }
    uint8_t* o = out.pixels.data();
    for (int j = 0; j < out.height; ++j) {
        const size_t row1 = size_t(int((j + 0.25) * height / out.height)) * size_t(width);
        const size_t row2 = size_t(int((j + 0.75) * height / out.height)) * size_t(width);
        for (int i = 0; i < out.width; ++i) {
            const uint8_t* p[4] = {palette + 3 * indexes[row1 + size_t(col1[size_t(i)])],
                                   palette + 3 * indexes[row1 + size_t(col2[size_t(i)])],
                                   palette + 3 * indexes[row2 + size_t(col1[size_t(i)])],
                                   palette + 3 * indexes[row2 + size_t(col2[size_t(i)])]};
            for (int c = 0; c < 3; ++c)
                *o++ = uint8_t((p[0][c] + p[1][c] + p[2][c] + p[3][c]) >> 2);
            *o++ = 255;
        }
    }
    return out;
}

unsigned Model_MDL::makeTexture(int width, int height, const uint8_t* pixels, const uint8_t* palette)
{
    return uploadTexture(resampleTexture(pixels, width, height, palette));
}

void Model_MDL::load(const std::string& path, bool correction)
{
    // Emptied first so that any throw below leaves the model unloaded.
    data_.reset();
    poseCorrection = correction;
    // Side files replace the ".mdl" ending: gipn.mdl -> gipnT.mdl, agtx.mdl -> agtx01.mdl.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mdl") != 0)
        throw basic_exception::format(ErrorKind::Format, "studio model: %s is not a .mdl path", path.c_str());
    const std::string stem = path.substr(0, path.size() - 4);
    std::shared_ptr<StudioData> d = parseStudioModel(readFile(path, "file"));
    if (d->separateTextures) {
        attachTextureFile(*d, readFile(stem + "T.mdl", "texture file"));
    }
    // Group 0 is the main file; group g reads the stem plus g in at least two digits, e.g. 3 gives
    // stem03.mdl.
    for (int g = 1; g < int(d->groups.size()); ++g) {
        char num[16];
        std::snprintf(num, sizeof num, "%02d", g);
        attachGroupFile(*d, g, readFile(stem + num + ".mdl", "sequence-group file"));
    }
    if (d->separateTextures || d->groups.size() > 1)
        finishChecks(*d);
    for (StudioTexture& t : d->textures) {
        const std::vector<uint8_t>& f = d->separateTextures ? d->textureFile : d->file;
        const uint8_t* p = f.data() + t.pixelOffset;
        // Each texture's palette follows its width x height indexes in whichever file holds the
        // textures.
        t.glName = makeTexture(t.width, t.height, p, p + size_t(t.width) * size_t(t.height));
    }
    adopt(std::move(d), correction);
}

void Model_MDL::adopt(std::shared_ptr<const StudioData> d, bool correction)
{
    data_ = std::move(d);
    poseCorrection = correction;
    eyePosition = data_->eye;
    // The sequence is chosen before the blends, since setBlendValue reads the current sequence's
    // ranges; the zero settings come out of quantise.
    selectSequence(0);
    for (int s = 0; s < 4; ++s)
        setControllerValue(s, 0);
    setMouthValue(0);
    setBlendValue(0, 0);
    setBlendValue(1, 0);
    updateControllerAdjust();
    classifyBones();
}

// After this, loaded() is false and every setter returns its input unchanged.
void Model_MDL::freeFile() { data_.reset(); }

const StudioSequence* Model_MDL::sequence(int n) const
{
    if (!data_ || n < 0 || n >= int(data_->sequences.size()))
        return nullptr;
    return &data_->sequences[size_t(n)];
}

int Model_MDL::frameCount(int n) const
{
    const StudioSequence* s = sequence(n);
    return s ? s->frames : 0;
}

int Model_MDL::selectSequence(int n)
{
    // A value above count wraps to 0 and one below 0 to the last sequence; frame and pose counter
    // restart.
    const int count = sequenceCount();
    if (n > count)
        n = 0;
    if (n < 0)
        n = count - 1;
    currentSequence = n;
    currentFrame = 0;
    poseCounter = 0;
    return n;
}

int Model_MDL::selectSkinFamily(int n)
{
    if (!data_)
        return 0;
    // An out-of-range family keeps the current one and returns it.
    if (n < 0 || n >= data_->skinFamilies)
        return skinFamily;
    skinFamily = n;
    return n;
}

float Model_MDL::setControllerValue(int slot, float value)
{
    if (!data_ || slot < 0 || slot > 3)
        return value;
    // Only the first controller with this index counts; with none, the value comes back and the
    // setting keeps its old byte.
    for (const StudioController& c : data_->controllers)
        if (c.index == slot)
            return quantise(value, c.start, c.end, c.type, true, 255, controllerSetting[slot]);
    return value;
}

float Model_MDL::setMouthValue(float value)
{
    if (!data_)
        return value;
    // The mouth is controller index 4, quantised to 64 steps rather than 255.
    for (const StudioController& c : data_->controllers)
        if (c.index == 4)
            return quantise(value, c.start, c.end, c.type, true, 64, mouthSetting);
    return value;
}

float Model_MDL::setBlendValue(int axis, float value)
{
    const StudioSequence* s = sequence(currentSequence);
    // Blend type 0 marks an axis the current sequence does not blend.
    if (!s || axis < 0 || axis > 1 || s->blendType[axis] == 0)
        return value;
    return quantise(value, s->blendStart[axis], s->blendEnd[axis], s->blendType[axis], false, 255,
                    blendSetting[axis]);
}

int Model_MDL::boneIndex(const std::string& name) const
{
    if (!data_)
        return -1;
    // The first bone of that name wins; -1 when there is none or no data.
    for (size_t i = 0; i < data_->bones.size(); ++i)
        if (data_->bones[i].name == name)
            return int(i);
    return -1;
}
