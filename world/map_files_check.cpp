// The check of a map's files before they are installed: parsed and decoded as the load will, without building.
#include "world/world.h"

#include "world/bsp_file.h"
#include "world/map_limits.h"
#include "world/wad_file.h"
#include "world/world_map.h"

#include <exception>
#include <new>
#include <string>

namespace world {

// What only building the world finds (a face's lightmap past the lighting, an entity naming a model the map
// lacks) is left to the load, which refuses such a map with its own message: building needs the world's shared
// vertex arrays, which the installer's thread may not touch while a map is shown.
bool mapFilesLoadable(const uint8_t* bsp, std::size_t bspSize, const uint8_t* wad, std::size_t wadSize)
{
    try {
        const bsp_file_t map(bsp, bspSize);
        if (map.models.empty())
            return false;
        // Each leaf's row of visible leaves decodes within the lump and the loader's caps, as the load does it.
        decodeVisibility(map);
        const wad_file_t textures(wad, wadSize);
        // Each texture the map names is decoded from the WAD as the loader will, one at a time; a name the
        // WAD lacks is drawn without its texture there too.
        uint64_t texels = 0;
        for (std::size_t i = 0; i < map.miptex.size(); ++i) {
            const std::string name = map.miptexName(i);
            const int entry = textures.findEntry(name);
            if (entry < 0)
                continue;
            WadTexture t;
            textures.decodeEntry(entry, name, t);
            texels += uint64_t(t.width) * uint64_t(t.height);
            if (texels > maplimits::kMaxTexelsPerLoad)
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace world
