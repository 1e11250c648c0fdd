// Fuzz target: a studio model's main file from bytes; an accepted file is posed on both layers and in
// the plain pose at several frames of every sequence, and hit-tested, as the game would use it.
#include "combat/model_mdl.h"
#include "core/exceptions.h"
#include "tools/mkdata/models/model_fixtures.h"
#include "tools/mkdata/models/model_shapes.h"

#include <cstdint>
#include <vector>

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(studio::build(studio::tinyModel()).main);
    studio::TinyOptions separate;
    separate.separateTextures = true;
    seeds.push_back(studio::build(studio::tinyModel(separate)).main);
    for (auto& c : studio::corruptTinyModels())
        seeds.push_back(std::move(c.bytes));
    seeds.push_back(studio::build(studio::outfitModel(4)).main);
    seeds.push_back(studio::build(studio::weaponExtModel(11, "AK-47")).main);
    seeds.push_back(studio::build(studio::weaponViewModel(5, "Silver-XM")).main);
    seeds.push_back(studio::build(studio::flagModel()).main);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setTextureUploader([](const RgbaImage&) { return 0u; });
    std::shared_ptr<StudioData> d;
    try {
        d = parseStudioModel(data, size);
        // A file that asks for side files gets its own bytes as the texture file and as group files
        // (accepted only when they pass those checks too).
        if (d->separateTextures)
            attachTextureFile(*d, data, size);
        for (int g = 1; g < int(d->groups.size()); ++g)
            attachGroupFile(*d, g, data, size);
        if (d->separateTextures || d->groups.size() > 1)
            finishChecks(*d);
    } catch (const basic_exception&) {
        return 0;
    }
    static Model_MDL m; // large: kept off the stack
    m = Model_MDL();
    m.adopt(d, size % 2 == 0);
    for (int s = 0; s < m.sequenceCount() && s < 64; ++s) {
        const int frames = m.frameCount(s);
        for (float f : {0.f, 0.5f, float(frames) - 1.5f, float(frames) - 1.f, float(frames) + 3.f}) {
            m.layerSequence[0] = s;
            m.layerSequence[1] = m.sequenceCount() - 1 - s;
            m.layerFrame[0] = m.layerFrame[1] = f;
            m.drawPlayer(0);
            m.currentSequence = s;
            m.currentFrame = f;
            m.poseBones();
            m.advanceFrame(0.1f, 0);
            m.advanceFrame(0.1f, 1);
        }
    }
    m.hitTest({100, 0, 40}, {-1, 0, 0});
    m.attachmentPosition(true);
    return 0;
}
