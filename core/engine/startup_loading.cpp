// Engine::onCreate: splash, fixed GL state, then everything that lives for the rest of the process.
#include "core/engine.h"

#include "combat/energy_meter.h"
#include "combat/mark_manager.h"
#include "combat/grenades.h"
#include "combat/particles.h"
#include "core/cmp3.h"
#include "core/gl_texture.h"
#include "core/math_globals.h"
#include "core/raw_image.h"
#include "core/text_renderer.h"
#include "core/tga_texture.h"
#include "online/player_profile.h"
#include "world/world.h"
#include "ui/error_lines.h"
#include "ui/hud.h"
#include "ui/menu/menu_machine.h"
#include "ui/score_board.h"

#include <GL/glu.h>
#include <SFML/OpenGL.hpp>

namespace {

// Declared ahead so that onCreate can call it; its body is defined after drawSplash.
void setFixedGlState();

} // namespace

// The splash is 1024 x 768 in a 1024 x 1024 canvas; the quad shows the part the picture fills.
void Engine::drawSplash()
{
    // Saves the enable flags that the next lines change, and both matrix stacks are pushed. At the
    // end they are popped in reverse order, so the caller's GL state and matrix mode come back
    // unchanged.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // A -1..1 orthographic box maps the quad's corners at plus or minus 1 onto the whole viewport.
    gluOrtho2D(-1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    RawImage image;
    image.load("data/img/splash.png");
    image.resizeCanvas(1024, 1024);
    // Filter mode 0 is outside 1..6, so create falls back to g_defaultFilterMode (6, mipmapped).
    // The texture is a local, so its destructor deletes it when drawSplash returns, after the quad
    // has been drawn.
    GLTexture splash(image, GL_RGBA, 0);
    glBindTexture(GL_TEXTURE_2D, splash.name);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    // 0.75 is 768 / 1024: the quad's top edge samples only as far as the picture's 768 rows reach
    // in the 1024-row canvas.
    glTexCoord2f(1, 0.75f);
    glVertex2f(1, 1);
    glTexCoord2f(0, 0.75f);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

namespace {

void setFixedGlState()
{
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_POLYGON_STIPPLE);
    glDisable(GL_DITHER);
    glDisable(GL_NORMALIZE);
    glDisable(GL_COLOR_LOGIC_OP);
    glEnable(GL_TEXTURE_2D);
    // GL_MODULATE multiplies each texel by the current colour, which is why the splash sets white
    // before drawing and overlayPass puts white back after its own drawing.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Blending is not enabled here. overlayPass enables it with its own function and, before
    // disabling it, puts this same function back.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Front faces are the ones culled, not the GL default of back faces.
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
}

} // namespace

bool Engine::onCreate()
{
    // A black frame, then the splash, which stays on screen until the first frame replaces it.
    glClear(GL_COLOR_BUFFER_BIT);
    display();
    glClear(GL_COLOR_BUFFER_BIT);
    drawSplash();
    display();

    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Depths are written into 0..0.5 only. The buffer is cleared to 1.0, so with GL_LESS the first
    // fragment at any pixel always passes.
    glDepthRange(0.0, 0.5);
    glDepthFunc(GL_LESS);

    mapName[0] = '\0';
    downloadHost[0] = '\0';
    damageMode = 1;
    mouseSign = 1;
    setUpAccountService(config.accountServer, config.debug);
    // For example, a configured mouse value of 500 gives a sensitivity of 0.5.
    mouseSensitivity = float(config.mouse / 1000.0);

    // Under GL_EXP fog only the density counts; the start and end set below apply to GL_LINEAR fog
    // only.
    glFogi(GL_FOG_MODE, GL_EXP);
    const GLfloat fogColour[4] = {0.2f, 0.2f, 0.2f, 0.2f};
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogf(GL_FOG_START, 1.f);
    glFogf(GL_FOG_END, 2.f);
    glFogf(GL_FOG_DENSITY, 0.05f);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);

    menuMode = true;
    setState(MenuState::Start);

    setFixedGlState();

    music = std::make_unique<Cmp3>();
    music->init();
    music->setVolume(config.musicVolume);

    // Falls back to outfit 0 when no skin is allowed.
    profile->outfit = allowedSkins.empty() ? 0 : allowedSkins[0];

    fonts[0] = std::make_unique<TextRenderer>("data/polices/arialbd.ttf", renderWindow.get());
    fonts[1] = std::make_unique<TextRenderer>("data/polices/rexlia free.ttf", renderWindow.get());
    // fonts[2] is the font that overlayPass hands to errorLines.
    fonts[2] = std::make_unique<TextRenderer>("data/polices/DejaVuSansMono-Bold.ttf", renderWindow.get());

    createTextPanels();
    errorLines = std::make_unique<ErrorLines>();
    createOverlays();

    decals = std::make_unique<mMarkManager_t>();
    // The pool is allocated before the three texture slots below are filled.
    decals->allocate(mMarkManager_t::poolSizeDefault);
    markTexMan = std::make_unique<texMan_t>();
    decals->textures[0] = texMan_t::load("data/img/particles/torch2.tga");
    decals->textures[1] = texMan_t::load("data/img/particles/blood2.tga");
    decals->textures[2] = texMan_t::load("data/img/particles/hegrenade.tga");

    // The vehicle picture is uploaded as RGBA whatever depth its file has; GLTexture converts it.
    RawImage jeep;
    jeep.load("data/img/jeep1.bmp");
    vehicleImage = std::make_unique<GLTexture>(jeep, GL_RGBA, 0);
    // vehicleTexture is only a copy of the name. It stays valid only while vehicleImage lives,
    // because GLTexture's destructor deletes the texture.
    vehicleTexture = vehicleImage->name;
    // Full at start-up; the HUD regains it each in-game frame.
    energy = std::make_unique<EnergyMeter>();

    particleTexMan = std::make_unique<texMan_t>();
    createParticleManagers();

    // All three cameras start at the same point and differ only in their last argument. Each is
    // refreshed with updateView once constructed.
    viewCamera = Camera(388, 545, -73, 0, 0, 90);
    moveCamera = Camera(388, 545, -73, 0, 0, 0);
    aimCamera = Camera(388, 545, -73, 0, 0, 90);
    viewCamera.updateView();
    moveCamera.updateView();
    aimCamera.updateView();

    multitextureAvailable = initMultitexture();
    world::limitMultitexture(multitextureAvailable);
    showScores = true;

    // Models load before onModelsLoaded runs on them, then the sound table loads.
    loadModelsAndWeapons();
    onModelsLoaded();
    loadSounds();

    // Weapon and effects views: rotate the model axes into the camera's.
    composeViewModelMatrices();

    createMenuWidgets(*this);
    // onCreate returns true on every path here.
    return true;
}
