// OstremB's 16 MiB build as the window does it: TfrmMain's own actGenerateStream, from the
// configuration's opening to the saved stream renamed into place, the previous build's stream
// held meanwhile; beside `objcopy -I ihex -O binary` converting the same file in the same run.
//
// Every run starts a fresh process of this program with a new window that builds several
// times in a row: its first build is the first of a fresh process, the others are the later
// builds of a window in use. The child prints each build's wall-clock time and the peak
// resident size the process has grown by since just before its first build.
//
// Run from a Release build, pinned to one core:
//   taskset -c 5 build/release/bench/loader-b/bench_loader_b_window [runs] [builds per run]
// Targets: later builds at most 0.5 x objcopy, the first build at most 0.8 x, the peak within
// 2 x the HEX file however many builds.

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildInputs.h"
#include "forms/Application.h"
#include "forms/DialogRecorder.h"
#include "loader-b/main.h"

using namespace buildbench;

namespace {

struct TBuild {
    double Seconds;
    double PeakGrowthMB;
};

// The child: one window, `builds` builds into `output`; one line per build.
int WindowBuilds(int argc, char** argv, const std::string& config, const std::string& hex, const std::string& output,
                 int builds)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    forms::TDialogRecorder dialogs;
    TfrmMain window(QString::fromStdString(output + ".OstremB"));
    window.show();
    while (window.StatusBar->PanelText(0).isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    window.fedConfiguration->SetText(QString::fromStdString(config));
    window.fedProgramm->SetText(QString::fromStdString(hex));
    window.fedOutput->SetText(QString::fromStdString(output));
    QCoreApplication::processEvents();

    const long before = PeakResidentKiB();
    for (int i = 0; i < builds; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.actGenerateStream->trigger();
        const qint64 elapsed = clock.nsecsElapsed();
        if (!dialogs.Messages.empty()) {
            std::fprintf(stderr, "the build failed: %s\n", dialogs.Messages[0].Text.c_str());
            return 1;
        }
        struct stat st;
        if (window.Stream() == nullptr || ::stat(output.c_str(), &st) != 0 || st.st_size != window.Stream()->Size()) {
            std::fprintf(stderr, "the saved stream is not the one built\n");
            return 1;
        }
        // What the window does between two clicks.
        QCoreApplication::processEvents();
        std::printf("%lld %ld\n", static_cast<long long>(elapsed), PeakResidentKiB() - before);
    }
    return 0;
}

double Seconds(const std::vector<std::string>& program)
{
    QElapsedTimer clock;
    clock.start();
    RunChild(program);
    return clock.nsecsElapsed() / 1e9;
}

std::vector<TBuild> ChildBuilds(const std::vector<std::string>& child)
{
    std::string text;
    RunChild(child, &text);
    std::istringstream lines(text);
    std::vector<TBuild> builds;
    long long ns = 0;
    long kib = 0;
    while (lines >> ns >> kib)
        builds.push_back({ns / 1e9, kib * 1024 / 1e6});
    return builds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Range(std::vector<double> values, double scale, const char* unit)
{
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %.1f %s, range %.1f-%.1f", Median(values) * scale, unit,
                  values.front() * scale, values.back() * scale);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--window-builds") == 0)
        return WindowBuilds(argc, argv, argv[2], argv[3], argv[4], std::atoi(argv[5]));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int builds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 6;
    try {
        Files& files = Files::Instance();
        const std::vector<std::string> objcopy = files.Objcopy();
        const std::vector<std::string> child = {ThisProgram(), "--window-builds",           files.Config(128),
                                                files.Hex(),   files.Dir() + "/stream.bin", std::to_string(builds)};
        // The file comes from the page cache in every run, as it does for a user who builds again.
        Seconds(objcopy);
        std::vector<double> objcopySeconds, first, later, firstRatio, laterRatio, peak;
        for (int run = 0; run < runs; ++run) {
            // Alternating which goes first, so that a drift of the machine's speed hits both.
            double o = 0;
            std::vector<TBuild> b;
            if (run % 2 == 0) {
                o = Seconds(objcopy);
                b = ChildBuilds(child);
            } else {
                b = ChildBuilds(child);
                o = Seconds(objcopy);
            }
            if (int(b.size()) != builds)
                throw std::runtime_error("the window did not report every build");
            objcopySeconds.push_back(o);
            first.push_back(b[0].Seconds);
            firstRatio.push_back(b[0].Seconds / o);
            std::printf("run %d: objcopy %.1f ms; builds", run + 1, o * 1e3);
            for (size_t i = 0; i < b.size(); ++i) {
                std::printf(" %.1f", b[i].Seconds * 1e3);
                if (i > 0) {
                    later.push_back(b[i].Seconds);
                    laterRatio.push_back(b[i].Seconds / o);
                }
            }
            std::printf(" ms; peak +%.1f MB\n", b.back().PeakGrowthMB);
            peak.push_back(b.back().PeakGrowthMB);
        }
        const double hexMB = double(files.HexSize()) / 1e6;
        std::printf("HEX file %.2f MB, %d runs of %d builds\n", hexMB, runs, builds);
        std::printf("objcopy:        %s\n", Range(objcopySeconds, 1e3, "ms").c_str());
        std::printf("first build:    %s; / objcopy of its run %s\n", Range(first, 1e3, "ms").c_str(),
                    Range(firstRatio, 1, "x").c_str());
        std::printf("later builds:   %s; / objcopy of its run %s\n", Range(later, 1e3, "ms").c_str(),
                    Range(laterRatio, 1, "x").c_str());
        std::printf("medians:        first / objcopy %.2f x (target <= 0.8), later / objcopy %.2f x (target <= 0.5)\n",
                    Median(first) / Median(objcopySeconds), Median(later) / Median(objcopySeconds));
        const double worst = *std::max_element(peak.begin(), peak.end());
        std::printf("peak growth:    %s; worst %.2f x the HEX file (target <= 2)\n", Range(peak, 1, "MB").c_str(),
                    worst / hexMB);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_loader_b_window: %s\n", error.what());
        return 1;
    }
    return 0;
}
