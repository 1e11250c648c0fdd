// The world's GPU side against a real GL context (Xvfb / Mesa): textures, lightmaps, client arrays, sky.
#include "core/gl_texture.h"
#include "tools/mkdata/maps/map_fixtures.h"
#include "world/world_arrays.h"
#include "world/world_gl.h"
#include "world/world_map.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

TEST(WorldGl, LoadUploadsTexturesLightmapsAndSkyAndReleaseFreesThem)
{
    sf::RenderWindow window(sf::VideoMode(64, 64), "world test", sf::Style::None);
    ASSERT_TRUE(window.setActive(true));

    const fs::path saved = fs::current_path(), dir = saved / "gl";
    fs::remove_all(dir);
    fs::create_directories(dir / "data" / "map");
    fs::current_path(dir);
    const auto facts = mapgen::writeTwoRooms(dir / "data" / "map", "deux");

    WorldMap world;
    world.uploadTexture = glTextureUploader();
    world.addWad("data/map/deux.wad");
    world.load("data/map/deux.bsp");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::vector<GLuint> names;
    for (const auto& t : world.textures) {
        ASSERT_TRUE(t->glTexture) << t->name;
        EXPECT_TRUE(glIsTexture(t->glTexture->name)) << t->name;
        names.push_back(t->glTexture->name);
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, t->glTexture->name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_GT(width, 0) << t->name;
    }
    // Lightmaps live in a few atlas pages, each uploaded once; every lit face points at its page.
    int lightmaps = 0;
    ASSERT_GT(world.lightmapPageCount, 0);
    ASSERT_EQ(world.lightmapPages.size(), static_cast<std::size_t>(world.lightmapPageCount));
    for (const auto& page : world.lightmapPages) {
        ASSERT_TRUE(page);
        EXPECT_TRUE(glIsTexture(page->name));
        names.push_back(page->name);
    }
    for (const auto& s : world.surfaces) {
        EXPECT_EQ(s->lightmapBuilt, s->lightmaps[0] != nullptr);
        EXPECT_EQ(s->currentLightmap, s->lightmaps[0]);
        if (s->lightmaps[0]) {
            ++lightmaps;
            EXPECT_EQ(s->lightmaps[0], world.lightmapPages[static_cast<std::size_t>(s->lightmapPage)].get());
        }
    }
    EXPECT_GT(lightmaps, world.lightmapPageCount);

    // The vertex array points at the world arrays.
    GLvoid* pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, static_cast<const void*>(g_worldVertices.data()));

    // The sky: six textures from the generated images and a compiled list that draws without error.
    EXPECT_EQ(world.skyImagesFound, 6);
    for (const auto& t : world.skyTextures) {
        ASSERT_TRUE(t);
        EXPECT_TRUE(glIsTexture(t->name));
    }
    ASSERT_NE(world.skyList, 0u);
    EXPECT_TRUE(glIsList(world.skyList));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    world.drawSky(0, 0, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    unsigned char pixel[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_GT(pixel[0] + pixel[1] + pixel[2], 0); // the sky face ahead is drawn textured

    const GLuint list = world.skyList;
    world.releaseGpu();
    for (GLuint n : names)
        EXPECT_FALSE(glIsTexture(n));
    EXPECT_FALSE(glIsList(list));
    EXPECT_EQ(world.skyList, 0u);
    fs::current_path(saved);
}

// The atlas pages are written into one buffer kept from page to page and from load to load: the pages of a
// map loaded after a larger one hold their own texels, none of the earlier map's.
TEST(WorldGl, PagesOfASecondMapHoldItsOwnTexels)
{
    sf::RenderWindow window(sf::VideoMode(64, 64), "world test", sf::Style::None);
    ASSERT_TRUE(window.setActive(true));
    const fs::path dir = fs::current_path() / "gl_pages";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto large = mapgen::writeBlockWorld(dir, "blocs", 3000, 5);
    const auto small = mapgen::writeTwoRooms(dir, "deux");

    WorldMap world;
    world.uploadTexture = glTextureUploader();
    for (const auto* facts : {&large, &small}) {
        world.addWad(facts->wadPath.string());
        world.load(facts->bspPath.string());
        ASSERT_GT(world.lightmapPageCount, 0);
        for (int p = 0; p < world.lightmapPageCount; ++p) {
            const std::vector<uint8_t> expected = world.lightmapPagePixels(p, 0);
            std::vector<uint8_t> got(expected.size());
            glBindTexture(GL_TEXTURE_2D, world.lightmapPages[static_cast<std::size_t>(p)]->name);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
            ASSERT_EQ(got, expected) << facts->bspPath << " page " << p;
        }
    }
    world.releaseGpu();
}
