// Building blocks of the generated models: sequences from pose functions, rotation helpers, colours,
// and the builders of each model family (outfits, weapons, flags) and of the test fixtures.
#pragma once

#include "tools/mkdata/models/studio_writer.h"

#include <functional>

namespace studio {

// Local values of every bone at one frame: position x, y, z and rotation x, y, z.
using PoseValues = std::vector<std::array<float, 6>>;
// Fills the pose of frame `frame` of `frames` (t = frame / (frames - 1), 0 for one frame).
using PoseFn = std::function<void(float t, int frame, PoseValues&)>;

// A sequence whose channels are animated where the pose function moves them from the defaults.
Sequence makeSequence(const Model& m, const std::string& label, float fps, int frames, const PoseFn& fn);

// Euler angles (x, y, z) of the composition R(a) x R(b), in the angle convention of the format.
std::array<float, 3> composeEuler(const std::array<float, 3>& a, const std::array<float, 3>& b);
std::array<float, 3> inverseEuler(const std::array<float, 3>& a);

using Rgb = std::array<uint8_t, 3>;

// The outfit, weapon and flag models of the data set; outfit i is core/outfit_list.h's kOutfits[i],
// written at its path under data/.
Model outfitModel(int index);
Model weaponExtModel(int index, const std::string& name);
Model weaponViewModel(int index, const std::string& name);
Model flagModel();
Model baseModel();
// Weapon names in index order (file stems).
const std::vector<std::string>& weaponNames();

} // namespace studio
