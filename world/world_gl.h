// Connects the world loader to the GPU: with this uploader set, textures and lightmaps become GLTextures.
#pragma once

#include "world/world_map.h"

// Needs a current GL context whenever a map loads.
TextureUploader glTextureUploader();
