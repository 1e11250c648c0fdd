// Time to read and write config.ini, and to build the settings window with its pictures (offscreen).
#include "config_tool/config_window.h"
#include "config_tool/tool_settings.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const std::string defaultText = ToolSettings().toText().toStdString();

void BM_ReadConfigText(benchmark::State& state)
{
    for (auto _ : state) {
        ToolSettings s;
        s.readText(defaultText.data(), defaultText.size());
        benchmark::DoNotOptimize(s.gamma());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(defaultText.size()));
}
BENCHMARK(BM_ReadConfigText);

void BM_SaveConfigFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    ToolSettings s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.saveTo(path).ok);
}
BENCHMARK(BM_SaveConfigFile);

// Run from the build folder so the generated pictures are loaded as in real use.
void BM_OpenWindow(benchmark::State& state)
{
    for (auto _ : state) {
        ConfigWindow win;
        benchmark::DoNotOptimize(win.tabs());
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
