// What a large maze costs the window: a maze file of 4096 x 4096 fields
// (the format's bound) is loaded as Load loads it, and shown in the Qt
// window (the offscreen platform unless QT_QPA_PLATFORM names another),
// scrolled and zoomed. The window surface holds only the part in view, so
// the memory is the maze itself (2 bytes a field, 32 MiB) plus the visible
// pixels, not a surface of the whole picture (65537 x 65537 pixels, 16 GiB).
// Goal: well under 1 GB of peak memory (VmHWM) for 4096 x 4096.
//
// Counters: peak_MiB, the process's peak resident memory; rss_MiB after
// the maze is shown; surface_MiB, the window surface's pixels.

#include <benchmark/benchmark.h>

#ifdef SCUTTEL_BENCH_QT

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QScrollBar>

#include "app/app.h"
#include "app/main_window.h"
#include "app/maze_files.h"
#include "app/recent.h"
#include "maze/maze.h"
#include "maze/maze_save.h"
#include "os/safe_save.h"
#include "session/settings.h"
#include "ui/qt/window_qt.h"

namespace {

void no_box(const std::string&, const std::string&, MessageIcon) {}

// A line of /proc/self/status in MiB ("VmHWM", "VmRSS").
double status_mib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtod(line.c_str() + std::string(key).size() + 1, nullptr) / 1024.0;
        }
    }
    return 0.0;
}

void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

void BM_LoadAndShow(benchmark::State& state) {
    const auto extent = static_cast<int32_t>(state.range(0));
    const std::string file =
        "/tmp/scuttel-memory-bench-" + std::to_string(getpid()) + "-" + std::to_string(extent) + ".maz";
    {
        auto maze = maze_create(extent, extent);
        maze_generate(*maze, random_source, 0.5f, extent * 4, 9);
        if (maze_save_file(*maze, file, safe_save) != 0) {
            state.SkipWithError("cannot write the maze file");
            return;
        }
    }
    static const WindowSystem QT = {window_qt_create, no_box};
    double surface_mib = 0.0;
    for (auto _ : state) {
        Session session;
        App app(session, QT);
        if (!app_start(app)) {
            state.SkipWithError("no window");
            break;
        }
        settle();
        if (!maze_file_open(app, file)) {
            state.SkipWithError("the maze did not load");
            app_finish(app);
            break;
        }
        settle();
        // Scrolled across and zoomed: every view holds only what it shows.
        QAbstractScrollArea* view = window_qt_view(*app.window);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 3);
        window_set_zoom(*app.window, 4);
        settle();
        window_set_zoom(*app.window, 1);
        settle();
        surface_mib = static_cast<double>(app.window->surface->pixels.size()) * 4 / (1 << 20);
        state.counters["fields"] = static_cast<double>(session.document.maze->xext) * session.document.maze->yext;
        state.counters["rss_MiB"] = status_mib("VmRSS:");
        app_finish(app);
        settle();
    }
    state.counters["peak_MiB"] = status_mib("VmHWM:");
    state.counters["surface_MiB"] = surface_mib;
    std::remove(file.c_str());
}

// The small maze first, so that the large one's peak is its own.
BENCHMARK(BM_LoadAndShow)->Arg(64)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#else

int main() { return 0; }

#endif
