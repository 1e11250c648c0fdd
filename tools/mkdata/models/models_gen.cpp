// The "models" generator: the 80 studio model files of the data set at the paths the game opens.
#include "core/outfit_list.h"
#include "tools/mkdata/models/model_shapes.h"
#include "tools/mkdata/registry.h"

namespace {

void writeModels(const std::filesystem::path& data)
{
    for (int i = 0; i < kOutfitCount; ++i)
        studio::write(studio::outfitModel(i), data / kOutfits[i].path);
    studio::write(studio::flagModel(), data / "model/flag.mdl");
    studio::write(studio::baseModel(), data / "model/base.mdl");
    const auto& names = studio::weaponNames();
    for (size_t i = 0; i < names.size(); ++i) {
        studio::write(studio::weaponExtModel(int(i), names[i]), data / ("weapons/ext/p_" + names[i] + ".mdl"));
        studio::write(studio::weaponViewModel(int(i), names[i]), data / ("weapons/int/v_" + names[i] + ".mdl"));
    }
}

const mkdata::Register registerModels("models", 30, &writeModels);

} // namespace
