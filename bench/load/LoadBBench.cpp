// Loading a 64 KiB image in 128-byte pages through OstremB's window into the simulated
// bootloader in OstremB's format, paced as a 57600 baud wire, beside a bare C sender (plain
// writes and a blocking poll, no Qt) of the same stream into the same simulator, in the same
// run and interleaved. Target: the window's whole load (build, port open, exchange) takes at
// most 1.02 x the bare sender's time.
// Run from a build: QT_QPA_PLATFORM=offscreen bench/load/bench_load_b [repetitions]

#include <QAction>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "LoadBenchSupport.h"
#include "forms/DialogRecorder.h"
#include "loader-b/main.h"
#include "tools/devsim/SimulatorProcess.h"

using namespace loadbench;

namespace {

constexpr int WireBaud = 57600;
constexpr size_t FlashSize = 65536;

class TBench {
public:
    std::vector<std::string> SimulatorOptions() const
    {
        return devsim::TSimulatorProcess::FormatB(
            {"--config", FInputs.ConfigFile(), "--baud", std::to_string(WireBaud)}, FlashSize);
    }

    // OstremB's load of the image, as the user starts it; keeps the stream it sent.
    TLoadTimes WindowLoad()
    {
        devsim::TSimulatorProcess simulator(SimulatorOptions());
        WriteText(FInputs.Path("OstremB.ini"),
                  "[ComPorts]\nCOM7=" + simulator.DevicePath() + "\n[TfrmMain]\nComPort1.ComNumber=7\n");
        forms::TDialogRecorder dialogs;
        TfrmMain window(FInputs.Path("OstremB"));
        window.show();
        while (window.StatusBar->PanelText(0).isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return FInputs.Load(window, dialogs);
    }

    // The stream of the last window load, by the bare sender into a fresh simulator.
    double BareLoad()
    {
        devsim::TSimulatorProcess simulator(SimulatorOptions());
        return BareSend(FInputs.Stream(), simulator.DevicePath());
    }

    const std::vector<uint8_t>& Stream() const { return FInputs.Stream(); }

private:
    TLoadFixture FInputs;
};

// The measurements, printed as they are taken.
void Run(int repetitions)
{
    TBench bench;
    // The first load builds the stream that the bare sender sends from then on.
    std::vector<TLoadTimes> window{bench.WindowLoad()};
    std::vector<double> bare{bench.BareLoad()};
    // Alternating which goes first, so that a drift of the machine's speed hits both.
    for (int i = 1; i < repetitions; ++i) {
        if (i % 2 == 1) {
            bare.push_back(bench.BareLoad());
            window.push_back(bench.WindowLoad());
        } else {
            window.push_back(bench.WindowLoad());
            bare.push_back(bench.BareLoad());
        }
    }

    const int packets = CountPackets(bench.Stream());
    const double streamBytes = double(bench.Stream().size());
    const double wireLimit = (streamBytes + packets) * BitsPerByte / WireBaud;
    std::printf("OstremB, paced at %d baud: %d packets, %.0f stream bytes + %d answer bytes, wire limit %.3f s\n",
                WireBaud, packets, streamBytes, packets, wireLimit);
    std::vector<double> whole, exchange, build, ratios;
    for (size_t i = 0; i < window.size(); ++i) {
        std::printf("  run %zu: window %.3f s (build %.3f s, exchange %.3f s), bare sender %.3f s -> %.4f\n", i + 1,
                    window[i].Seconds(), window[i].BuildSeconds, window[i].ExchangeSeconds, bare[i],
                    window[i].Seconds() / bare[i]);
        whole.push_back(window[i].Seconds());
        exchange.push_back(window[i].ExchangeSeconds);
        build.push_back(window[i].BuildSeconds);
        ratios.push_back(window[i].Seconds() / bare[i]);
    }
    const double windowMedian = Median(whole), bareMedian = Median(bare);
    std::printf("  median of %d: window %.3f s (build %.3f s, exchange %.3f s), bare sender %.3f s\n",
                int(window.size()), windowMedian, Median(build), Median(exchange), bareMedian);
    std::printf("  window / bare sender = %.4f (medians), worst run %.4f (target <= 1.02)\n", windowMedian / bareMedian,
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("  wire limit / window = %.4f, wire limit / bare sender = %.4f\n", wireLimit / windowMedian,
                wireLimit / bareMedian);
}

} // namespace

int main(int argc, char** argv) { return RunLoadBenchmark(argc, argv, "bench_load_b", 3, Run); }
