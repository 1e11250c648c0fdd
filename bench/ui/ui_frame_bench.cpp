// A full menu screen and the in-game HUD drawn at 800x600, each against an empty frame of the same window, and
// the same frames drawn glyph by glyph and with their backdrops stretched straight.
#include "core/text_renderer.h"
#include "online/download_list.h"
#include "tools/mkdata/images/images_gen.h"
#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/crosshair_set.h"
#include "ui/hud.h"
#include "ui/input_box.h"
#include "ui/map_box.h"
#include "ui/news_ticker.h"
#include "ui/score_board.h"
#include "ui/stretched_quad_copy.h"
#include "ui/text_label.h"
#include "ui/ui_context.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <GL/freeglut.h>
#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>

#include "bench/support/gl_frame_timer.h"
#include "tests/support/ui/gl_overlay_frame.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr int W = 800, H = 600;

struct Scene {
    sf::RenderWindow window{sf::VideoMode(W, H, 32), "bench", sf::Style::None, sf::ContextSettings(24, 8)};
    std::unique_ptr<Renderer2D> renderer;
    std::unique_ptr<TextRenderer> font, tickerFont;
    std::vector<std::unique_ptr<bouton>> buttons;
    std::vector<std::unique_ptr<TextLabel>> labels;
    std::vector<std::unique_ptr<input_box>> boxes;
    std::unique_ptr<MapBox> mapBox;
    DownloadList maps;
    std::unique_ptr<NewsTicker> ticker;
    std::unique_ptr<Cchat> panels[3];
    std::unique_ptr<Hud> hud;
    std::unique_ptr<ScoreBoard> board;
    std::unique_ptr<CrosshairSet> cross;
    std::vector<ScoreRow> players;

    // The folder name carries the process id, so two runs at once each generate, use and delete
    // their own copy of the fonts and pictures.
    const fs::path root = fs::temp_directory_path() / ("vt_ui_bench_" + std::to_string(::getpid()));

    // Order matters: fonts and images are written under root before the working directory moves
    // there, so every relative "data/..." path below resolves into this run's folder. The window's
    // context is made current before the renderer is built, and the renderer is installed before
    // any widget is made.
    Scene()
    {
        mkdata::writeFonts(root / "data");
        mkdata::writeImages(root / "data");
        fs::current_path(root);
        window.setActive(true);
        renderer = makeGlRenderer2D();
        setUiRenderer(renderer.get());
        font = std::make_unique<TextRenderer>("data/polices/arialbd.ttf", &window);
        tickerFont = std::make_unique<TextRenderer>("data/polices/zepto.ttf", &window);
        const char* images[] = {"internet.png", "login.png", "jouer.png", "quitter.png", "creer.png", "retour.png",
                                "lancer.png", "ctf.png", "team.png", "normal.png", "valider.png", "lan.png"};
        int i = 0;
        for (const char* img : images) {
            auto b = std::make_unique<bouton>();
            b->setImage(img);
            b->setFont(font.get());
            // The twelve buttons share one x and step down by 60 pixels each, from y 200 for the
            // first to 860 for the twelfth.
            b->setPosition(780, 200 + 60 * (i++ % 12));
            b->visible = true;
            buttons.push_back(std::move(b));
        }
        for (int k = 0; k < 6; ++k) {
            auto l = std::make_unique<TextLabel>();
            l->setFont(font.get());
            // Six labels, 40 pixels apart from y 100, all with the same text.
            l->setGeometry(60, 100 + 40 * k, 575, 30);
            l->setText("Regles de la partie:*mode equipe, degats normaux, 8 joueurs");
            l->visible = true;
            labels.push_back(std::move(l));
        }
        for (int k = 0; k < 4; ++k) {
            auto b = std::make_unique<input_box>();
            b->setFont(font.get());
            b->setGeometry(300, 500 + 60 * k, 575, 30);
            b->setCaption("PSEUDO : ");
            b->setText("joueur");
            // Only the first of the four input boxes is focused.
            b->focused = k == 0;
            boxes.push_back(std::move(b));
        }
        // Twenty map names, from carte_00 to carte_19 by the %02d format.
        maps.count = 20;
        for (int k = 0; k < 20; ++k)
            std::snprintf(maps.entries[k].name, sizeof maps.entries[k].name, "carte_%02d", k);
        mapBox = std::make_unique<MapBox>();
        mapBox->setFont(font.get());
        mapBox->setPosition(25, 370);
        mapBox->setMapList(&maps);
        ticker = std::make_unique<NewsTicker>("data/img/background.png", tickerFont.get());
        for (auto& p : panels) {
            p = std::make_unique<Cchat>(10.f, 120.f, 1e9f, &window);
            // Each of the three panels gets ten lines with ageing switched off.
            p->ageing = false;
            for (int k = 0; k < 10; ++k)
                p->add("joueur" + std::to_string(k) + " a rejoint la partie", k % 4);
        }
        hud = std::make_unique<Hud>("data/img/hub/ammog.bmp", "data/img/hub/ammo.bmp", "data/img/hub/smoke2.bmp",
                                    "data/img/hub/vie.bmp", "data/img/hub/players.png", "data/img/hub/lazer1.bmp");
        // Five damage markers, at the values 0 to 4.
        for (int k = 0; k < 5; ++k)
            hud->addDamageMarker(float(k));
        // The score board maps each id to itself.
        board = std::make_unique<ScoreBoard>([](uint32_t id) { return id; }, font.get());
        // Sixteen rows with ids 1 to 16; k % 5 == 0 holds for k = 0, 5, 10 and 15, so four rows
        // have that flag set.
        for (int k = 0; k < 16; ++k)
            players.push_back({uint32_t(k + 1), "joueur" + std::to_string(k), k % 2, k, k / 2, k % 5 == 0});
        cross = std::make_unique<CrosshairSet>("data/img/viseurs/lescroix.bmp", "data/img/viseurs/sniper_rifle.png",
                                               "data/img/viseurs/sniper.png", "data/img/viseurs/noir.bmp");
    }

    ~Scene()
    {
        // The error code overload cannot throw, so a failed delete cannot escape the destructor,
        // which runs at program exit because the scene is a function-local static.
        std::error_code ignored;
        fs::remove_all(root, ignored); // the generated pictures and fonts are this run's only
    }

    void begin() { startOverlayFrame(W, H); }
    // Draws a full menu screen from its backdrop up, with the pointer at (400, 300), the middle of
    // the 800 x 600 window, and nothing pressed. The middle panel is given H / 4 where the other
    // two get H.
    void menu(float dt)
    {
        ticker->draw(0, 0, W, H, dt, MenuState::CreateGame);
        for (auto& b : buttons)
            b->updateAndDraw(400, 300, W, H, false, false, dt);
        mapBox->updateAndDraw(400, 300, W, H, false, false, dt);
        for (auto& l : labels)
            l->draw(W, H, false, dt);
        for (auto& b : boxes)
            b->draw(400, 300, W, H, false, false, dt);
        panels[0]->draw(dt, H, W);
        panels[1]->draw(dt, H / 4, W);
        panels[2]->draw(dt, H, W);
    }
    // The in-game frame: crosshair, HUD, score board and one chat panel on top.
    void game(float dt)
    {
        cross->draw(W, H);
        hud->draw(W, H, 25, 30, 80, 60, 16, "ak47", 0.3f);
        board->draw(W, H, players, 12, 9, false, true, 0, 0, 3000, 0, false);
        panels[2]->draw(dt, H, W);
    }
};

// Built on the first call only and shared by every benchmark and by the screenshot mode, so the GL
// context and widgets are set up once per process.
Scene& scene()
{
    static Scene s;
    return s;
}

GlFrameTimes timeFrameTimes(benchmark::State& state, const std::function<void()>& draw)
{
    // Constructing the scene here keeps its font and image generation out of the timed loop; each
    // timed iteration then only restarts the overlay frame before drawing.
    scene(); // made (and its pictures generated) before the clock starts
    return timeGlFrameTimes(state, [] { scene().begin(); }, draw);
}

double timeFrames(benchmark::State& state, const std::function<void()>& draw)
{
    return timeFrameTimes(state, draw).wallMs;
}

// Written by BM_EmptyFrame and subtracted by the benchmarks registered after it, which the library
// runs in registration order by default. If a filter leaves BM_EmptyFrame out, it stays 0: the
// differences are then raw wall times and the ratios read 0.
double g_emptyMs = 0.0;

void BM_EmptyFrame(benchmark::State& state)
{
    const GlFrameTimes t = timeFrameTimes(state, [] {});
    g_emptyMs = t.wallMs;
    state.counters["empty_frame_ms"] = g_emptyMs;
    state.counters["empty_frame_cpu_ms"] = t.cpuMs;
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MenuFrame(benchmark::State& state)
{
    // The clear and glFinish of the frame are the baseline's; the menu's own cost is the difference.
    // The target is the game thread's CPU time for the whole frame (menu_frame_cpu_ms): the GL's own drawing
    // threads and the machine's load are not in it. The wall-clock figure is printed beside it.
    const uint64_t copies = StretchedQuadCopy::copiesDrawn();
    // The difference in copiesDrawn taken around the timing is divided by the iteration count
    // through kAvgIterations. For example, 3000 copies over 1000 iterations gives 3 per frame.
    const GlFrameTimes t = timeFrameTimes(state, [] { scene().menu(1.f / 60.f); });
    const double ms = t.wallMs;
    state.counters["menu_frame_cpu_ms"] = t.cpuMs;
    state.counters["menu_frame_ms"] = ms - g_emptyMs;
    state.counters["backdrop_copies_per_frame"] =
        benchmark::Counter(double(StretchedQuadCopy::copiesDrawn() - copies), benchmark::Counter::kAvgIterations);
    // For example, a 2.4 ms menu frame against a 0.8 ms empty frame gives 3. The ratio uses the
    // whole frame, while menu_frame_ms uses the difference.
    state.counters["menu_to_empty_frame"] = g_emptyMs > 0 ? ms / g_emptyMs : 0.0;
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same frames with one of the renderer's shortcuts turned off (strings drawn glyph by glyph, backdrops
// stretched straight from their images), to compare with in the same run.
double withoutShortcutMs(bool& shortcutOn, benchmark::State& state, const std::function<void()>& draw)
{
    // The flag is off only while this benchmark's frames are timed and is set back before
    // returning, so later benchmarks run with the shortcut on.
    shortcutOn = false;
    const double ms = timeFrames(state, draw);
    shortcutOn = true;
    // As with the other per-screen figures, the empty frame's cost is taken out.
    return ms - g_emptyMs;
}

void BM_MenuFrameGlyphByGlyph(benchmark::State& state)
{
    state.counters["menu_glyphs_frame_ms"] = withoutShortcutMs(TextRenderer::stringImagesOn, state, [] { scene().menu(1.f / 60.f); });
}
BENCHMARK(BM_MenuFrameGlyphByGlyph)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MenuFrameStraightBackdrops(benchmark::State& state)
{
    state.counters["menu_straight_backdrops_frame_ms"] = withoutShortcutMs(StretchedQuadCopy::copiesOn, state, [] { scene().menu(1.f / 60.f); });
}
BENCHMARK(BM_MenuFrameStraightBackdrops)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_HudFrame(benchmark::State& state)
{
    const uint64_t copies = StretchedQuadCopy::copiesDrawn();
    const GlFrameTimes t = timeFrameTimes(state, [] { scene().game(1.f / 60.f); });
    const double ms = t.wallMs;
    state.counters["hud_frame_cpu_ms"] = t.cpuMs; // the target, as menu_frame_cpu_ms
    state.counters["hud_frame_ms"] = ms - g_emptyMs;
    state.counters["backdrop_copies_per_frame"] =
        benchmark::Counter(double(StretchedQuadCopy::copiesDrawn() - copies), benchmark::Counter::kAvgIterations);
    state.counters["hud_to_empty_frame"] = g_emptyMs > 0 ? ms / g_emptyMs : 0.0;
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_HudFrameGlyphByGlyph(benchmark::State& state)
{
    state.counters["hud_glyphs_frame_ms"] = withoutShortcutMs(TextRenderer::stringImagesOn, state, [] { scene().game(1.f / 60.f); });
}
BENCHMARK(BM_HudFrameGlyphByGlyph)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_HudFrameStraightBackdrops(benchmark::State& state)
{
    state.counters["hud_straight_backdrops_frame_ms"] = withoutShortcutMs(StretchedQuadCopy::copiesOn, state, [] { scene().game(1.f / 60.f); });
}
BENCHMARK(BM_HudFrameStraightBackdrops)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// With VT_UI_SHOT=<prefix>, saves one menu frame and one HUD frame as <prefix>menu.png and <prefix>hud.png;
// with VT_UI_GLYPHS set as well, every string is drawn glyph by glyph (the pictures to compare with).
void saveShots(const std::string& prefix)
{
    // Every frame goes through the same begin-and-draw path as the benchmarks, so the saved
    // picture matches what is timed. Only the last frame advances time, by one sixtieth of a
    // second.
    auto shot = [&](const char* name, const std::function<void(float)>& draw) {
        // Still frames first, so that the frame saved draws its texts as every later frame does.
        for (int frame = 0; frame < TextRenderer::kDrawsBeforeImage; ++frame) {
            scene().begin();
            draw(0.f);
        }
        scene().begin();
        draw(1.f / 60.f);
        glFinish();
        sf::Image img;
        std::vector<uint8_t> px(size_t(W) * H * 4);
        // Rows come back starting at the bottom of the window.
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        img.create(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Flips the image vertically: image row 0 reads GL row 599, and the last image row
                // reads GL row 0. Alpha is dropped, so the saved pixels come out opaque.
                const uint8_t* p = &px[(size_t(H - 1 - y) * W + x) * 4];
                img.setPixel(x, y, sf::Color(p[0], p[1], p[2]));
            }
        img.saveToFile(prefix + name);
    };
    // 120 steps of one sixtieth of a second advance the backdrop by two seconds before anything is
    // saved.
    for (int i = 0; i < 120; ++i) // let the backdrop come down
        scene().ticker->draw(0, 0, W, H, 1.f / 60.f, MenuState::CreateGame);
    shot("menu.png", [](float dt) { scene().menu(dt); });
    shot("hud.png", [](float dt) { scene().game(dt); });
}

} // namespace

int main(int argc, char** argv)
{
    // GLUT gets the command line before the benchmark library parses it.
    glutInit(&argc, argv);
    if (const char* prefix = std::getenv("VT_UI_SHOT")) {
        // Only the presence of VT_UI_GLYPHS counts, not its value; when it is set, strings are
        // drawn glyph by glyph for the saved pictures.
        TextRenderer::stringImagesOn = std::getenv("VT_UI_GLYPHS") == nullptr;
        saveShots(prefix);
        // Screenshot mode never runs the benchmarks.
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
