// Shared by the model tests: a no-op texture upload that records image sizes, and models written by
// the generator into a scratch folder and loaded back.
#pragma once

#include "combat/model_mdl.h"
#include "tools/mkdata/models/model_fixtures.h"
#include "tools/mkdata/models/model_shapes.h"

#include <filesystem>
#include <utility>
#include <vector>

inline std::vector<std::pair<int, int>>& uploadedSizes()
{
    static std::vector<std::pair<int, int>> sizes;
    return sizes;
}

inline void useRecordingUploader()
{
    uploadedSizes().clear();
    setTextureUploader([](const RgbaImage& img) {
        uploadedSizes().emplace_back(img.width, img.height);
        return unsigned(uploadedSizes().size());
    });
}

inline std::filesystem::path scratchDir(const std::string& name)
{
    const auto dir = std::filesystem::current_path() / "models" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes the model (and its side files) as dir/<file> and returns the path.
inline std::string writeModel(const studio::Model& m, const std::string& name, const std::string& file = "m.mdl")
{
    const auto path = scratchDir(name) / file;
    studio::write(m, path);
    return path.string();
}

inline Model_MDL loadModel(const studio::Model& m, bool poseCorrection = false)
{
    useRecordingUploader();
    Model_MDL out;
    out.load(writeModel(m, m.name.empty() ? "model" : "loaded"), poseCorrection);
    return out;
}
