// Studio model loading: the tiny fixture and its variants, side files, texture resampling, sequence and
// skin choice, shared copies, and a table of corrupted files that must each be refused.
#include "tests/combat/model_test_support.h"

#include "core/exceptions.h"

#include <gtest/gtest.h>

#include <random>

namespace fs = std::filesystem;

namespace {

// Returns the kind of the `basic_exception` that load throws, or Other when loading succeeds. A
// test expecting a specific kind therefore fails if the file is accepted. Exceptions of other
// types propagate.
ErrorKind kindOfLoad(const std::string& path)
{
    try {
        Model_MDL m;
        m.load(path, false);
    } catch (const basic_exception& e) {
        return e.kind();
    }
    return ErrorKind::Other;
}

} // namespace

TEST(ModelLoader, TinyModelLoadsWithItsSkeletonSequencesAndTexture)
{
    // `loadModel` installs the recording uploader, so `uploadedSizes` holds one entry per uploaded
    // texture. The texture name is the 1-based count at its upload, which is why the first texture
    // gets 1.
    Model_MDL m = loadModel(studio::tinyModel());
    ASSERT_TRUE(m.loaded());
    const StudioData& d = *m.data();
    ASSERT_EQ(d.bones.size(), 3u);
    EXPECT_EQ(d.bones[1].name, "Bip01 Head");
    EXPECT_EQ(d.bones[2].parent, 0);
    EXPECT_EQ(d.hitBoxes.size(), 3u);
    EXPECT_EQ(m.sequenceCount(), 2);
    EXPECT_EQ(m.frameCount(1), 300);
    EXPECT_EQ(m.eyePosition, Vec3f(0, 0, 55));
    ASSERT_EQ(uploadedSizes().size(), 1u);
    EXPECT_EQ(uploadedSizes()[0], std::make_pair(8, 8));
    EXPECT_EQ(d.textures[0].glName, 1u);
    EXPECT_FALSE(d.separateTextures);
}

TEST(ModelLoader, TexturesComeFromTheSeparateFileWhenTheMainHasNone)
{
    studio::TinyOptions o;
    o.separateTextures = true;
    o.texWidth = 20;
    o.texHeight = 12;
    const std::string path = writeModel(studio::tinyModel(o), "separate");
    // Textures go to a side file named after the main file with a T, placed in the same folder.
    ASSERT_TRUE(fs::exists(fs::path(path).parent_path() / "mT.mdl"));
    useRecordingUploader();
    Model_MDL m;
    m.load(path, false);
    EXPECT_TRUE(m.data()->separateTextures);
    ASSERT_EQ(m.data()->textures.size(), 1u);
    // Each side is raised to a power of two: 20 becomes 32 and 12 becomes 16.
    EXPECT_EQ(uploadedSizes().at(0), std::make_pair(32, 16));

    fs::remove(fs::path(path).parent_path() / "mT.mdl");
    // Once the side file is gone, the main file alone is refused as missing, not as malformed.
    EXPECT_EQ(kindOfLoad(path), ErrorKind::MissingFile);
}

TEST(ModelLoader, SequenceGroupFilesAreReadFromOneUpAndTheirAnimationSampled)
{
    studio::TinyOptions o;
    o.groups = 3;
    const std::string path = writeModel(studio::tinyModel(o), "groups");
    const fs::path dir = fs::path(path).parent_path();
    EXPECT_TRUE(fs::exists(dir / "m01.mdl"));
    EXPECT_TRUE(fs::exists(dir / "m02.mdl"));
    // Group 0 stays in the main file; only the later groups get numbered files.
    EXPECT_FALSE(fs::exists(dir / "m00.mdl"));
    useRecordingUploader();
    Model_MDL m;
    m.load(path, false);
    ASSERT_EQ(m.sequenceCount(), 4);
    // Sequence "g2" (group 2) moves the hand to z = 44 on its last frame.
    EXPECT_NEAR(m.bonePositionAt(3, 0, 2, 2, 0).z, 44.f, 1e-3f);
    EXPECT_NEAR(m.bonePositionAt(2, 0, 2, 1, 0).z, 41.f, 1e-3f);

    // A broken group file is refused, a missing one reported as missing.
    std::vector<uint8_t> bytes(16, 0);
    // Sixteen zero bytes are not a group file, so the refusal is Format rather than MissingFile.
    studio::writeBytes(dir / "m02.mdl", bytes);
    EXPECT_EQ(kindOfLoad(path), ErrorKind::Format);
    fs::remove(dir / "m02.mdl");
    EXPECT_EQ(kindOfLoad(path), ErrorKind::MissingFile);
}

TEST(ModelLoader, MissingFilesAndPathsThatAreNotModelsAreRefused)
{
    EXPECT_EQ(kindOfLoad("absent/nothing.mdl"), ErrorKind::MissingFile);
    // Both a bare "mdl" and another extension are refused as Format before any file is looked for.
    EXPECT_EQ(kindOfLoad("mdl"), ErrorKind::Format);
    EXPECT_EQ(kindOfLoad("model.txt"), ErrorKind::Format);
}

TEST(ModelLoader, TexturesResampleToPowersOfTwoOfAtMost256)
{
    struct Case {
        int w, h, outW, outH;
    };
    // The cases cover rounding up (20 x 12 to 32 x 16), clamping to 256 (300 x 512), an unchanged
    // power of two, and a single texel. The seed comes from the size, so each case has fixed data.
    for (const Case c : {Case{20, 12, 32, 16}, Case{300, 512, 256, 256}, Case{64, 64, 64, 64}, Case{1, 1, 1, 1}}) {
        std::vector<uint8_t> idx(size_t(c.w) * size_t(c.h)), pal(768);
        std::mt19937 rng(c.w * 1000 + c.h);
        for (auto& v : idx)
            v = uint8_t(rng());
        for (auto& v : pal)
            v = uint8_t(rng());
        const RgbaImage img = resampleTexture(idx.data(), c.w, c.h, pal.data());
        EXPECT_EQ(img.width, c.outW);
        EXPECT_EQ(img.height, c.outH);
        ASSERT_EQ(img.pixels.size(), size_t(c.outW) * size_t(c.outH) * 4);
        // Pixels are only compared one for one when the size is unchanged. Each index picks three
        // palette bytes, followed by one alpha byte.
        if (c.w == c.outW && c.h == c.outH) { // same size: copied pixel for pixel
            for (int i = 0; i < c.w * c.h; ++i)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(img.pixels[size_t(i) * 4 + size_t(k)], pal[size_t(idx[size_t(i)]) * 3 + size_t(k)]);
        }
        EXPECT_EQ(img.pixels[3], 255);
    }
    // A 3 x 1 image widened to 4 x 1 averages columns 0 and 1 into output column 1, dropping the remainder.
    std::vector<uint8_t> pal(768, 0);
    pal[0] = 10;
    pal[3] = 13;
    const uint8_t idx[3] = {0, 1, 1};
    const RgbaImage img = resampleTexture(idx, 3, 1, pal.data());
    ASSERT_EQ(img.width, 4);
    // Output column 1 starts at byte 4. (10 + 13 + 10 + 13) / 4 in integer arithmetic is 46 / 4 =
    // 11.
    EXPECT_EQ(img.pixels[4 * 1], (10 + 13 + 10 + 13) / 4);
}

TEST(ModelLoader, SequenceAndSkinChoiceKeepTheirLimits)
{
    studio::Model desc = studio::flagModel();
    Model_MDL m = loadModel(desc);
    const int count = m.sequenceCount();
    EXPECT_EQ(m.selectSequence(count), count); // kept; the next pose falls back to 0
    EXPECT_EQ(m.selectSequence(count + 1), 0);
    // -1 wraps round to the last sequence.
    EXPECT_EQ(m.selectSequence(-1), count - 1);
    EXPECT_EQ(m.frameCount(count), 0);
    EXPECT_EQ(m.frameCount(-5), 0);
    EXPECT_EQ(m.selectSkinFamily(2), 2);
    EXPECT_EQ(m.selectSkinFamily(3), 2); // family count: unchanged
    // A model with nothing loaded stays on family 0.
    EXPECT_EQ(Model_MDL().selectSkinFamily(1), 0);
}

TEST(ModelLoader, CopiesShareTheFileDataAndOutliveTheOriginal)
{
    auto original = std::make_unique<Model_MDL>(loadModel(studio::tinyModel()));
    Model_MDL copy;
    copy = *original;
    // The copy points at the same parsed data as the original.
    EXPECT_EQ(copy.data(), original->data());
    original->freeFile();
    original.reset();
    ASSERT_TRUE(copy.loaded());
    // The copy still reads poses after the original has freed its file and been destroyed, so the
    // shared data lives as long as any holder.
    EXPECT_NEAR(copy.bonePositionAt(1, 0, 1, 5, 0).x, studio::tinyRunsPosition(5), 1e-3f);
}

TEST(ModelLoader, EveryCorruptedFileIsRefusedWithItsKind)
{
    const auto good = studio::build(studio::tinyModel()).main;
    // The intact bytes must parse, so each refusal below comes from that case's corruption alone.
    EXPECT_NO_THROW(parseStudioModel(good.data(), good.size()));
    for (const auto& c : studio::corruptTinyModels()) {
        SCOPED_TRACE(c.name);
        try {
            // An exception of another type escapes the catch and fails the test; SCOPED_TRACE
            // names the case in any failure.
            parseStudioModel(c.bytes.data(), c.bytes.size());
            ADD_FAILURE() << "accepted";
        } catch (const basic_exception& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
    }
}
