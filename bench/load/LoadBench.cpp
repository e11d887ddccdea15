// Loading a 64 KiB image through OstremA's window into the simulated bootloader:
// (1) paced as a 115200 baud wire, against the wire's own limit;
// (2) unpaced, the mean time per packet against a bare pseudo-terminal round trip measured in
//     the same run.
// A plain-fd sender of the same stream into the same simulator separates the simulator's and
// the pseudo-terminal's share of the time from the window's.
// Run from a build: QT_QPA_PLATFORM=offscreen bench/load/bench_load [unpaced repetitions]

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LoadBenchSupport.h"
#include "comm/ComPort.h"
#include "comm/PortMap.h"
#include "forms/DialogRecorder.h"
#include "loader-a/main.h"
#include "tools/devsim/SimulatorProcess.h"

using namespace loadbench;

namespace {

constexpr int WireBaud = 115200;
constexpr int EchoRoundTrips = 3000;

struct TLoadResult : TLoadTimes {
    int Packets;
    // Includes the two length bytes in front of each packet.
    int64_t StreamBytes;
};

class TBench {
public:
    TLoadResult Load(const std::vector<std::string>& simulatorOptions)
    {
        std::vector<std::string> options = simulatorOptions;
        options.insert(options.end(), {"--config", FInputs.ConfigFile()});
        devsim::TSimulatorProcess simulator(options);
        WriteText(FInputs.Path("OstremA.ini"),
                  "[ComPorts]\nCOM7=" + simulator.DevicePath() +
                      "\n[TfrmMain]\nComPort1.ComNumber=7\nComPort1.Baud=115200\n");
        forms::TDialogRecorder dialogs;
        TfrmMain window(FInputs.Path("OstremA"));
        window.show();
        while (!window.HexFile())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        window.cbErase->setChecked(true);
        const TLoadTimes times = FInputs.Load(window, dialogs);
        return {times, CountPackets(FInputs.Stream()), int64_t(FInputs.Stream().size())};
    }

    // The stream of the last load, packet by packet through plain reads and writes: the
    // simulator's and the pseudo-terminal's part of a packet's time, without Qt.
    double PlainFdLoad(std::vector<std::string> options = {})
    {
        options.insert(options.begin(), {"--config", FInputs.ConfigFile()});
        devsim::TSimulatorProcess simulator(options);
        return BareSend(FInputs.Stream(), simulator.DevicePath()) / double(CountPackets(FInputs.Stream()));
    }

    // One byte out and back through the pseudo-terminal with plain reads and writes.
    static double EchoThroughFd()
    {
        devsim::TSimulatorProcess echo({}, OSTREM_PTYECHO_PATH);
        const int fd = OpenRaw(echo.DevicePath());
        uint8_t byte = 0x06;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < EchoRoundTrips; ++i) {
            if (::write(fd, &byte, 1) != 1)
                throw std::runtime_error("echo write failed");
            pollfd waiter{fd, POLLIN, 0};
            if (::poll(&waiter, 1, 1000) != 1 || ::read(fd, &byte, 1) != 1)
                throw std::runtime_error("no echo");
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        ::close(fd);
        return seconds / EchoRoundTrips;
    }

    // The same through a TComPort and its data-available event.
    double EchoThroughComPort()
    {
        devsim::TSimulatorProcess echo({}, OSTREM_PTYECHO_PATH);
        WriteText(FInputs.Path("echo.ini"), "[ComPorts]\nCOM9=" + echo.DevicePath() + "\n");
        SetPortMapFile(FInputs.Path("echo.ini").toStdString());
        TComPort port(nullptr, QStringLiteral("ComPort1"));
        port.SetComNumber(9);
        port.SetOpen(true);
        int left = EchoRoundTrips;
        const uint8_t byte = 0x06;
        port.OnTriggerAvail = [&](TComPort* CP, uint16_t Count) {
            for (uint16_t i = 0; i < Count; ++i)
                CP->ReadPortChar();
            if (--left > 0)
                CP->WritePortBlock(&byte, 1);
        };
        QElapsedTimer clock;
        clock.start();
        port.WritePortBlock(&byte, 1);
        while (left > 0 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double seconds = clock.nsecsElapsed() / 1e9;
        SetPortMapFile("");
        return seconds / EchoRoundTrips;
    }

private:
    TLoadFixture FInputs;
};

// The measurements, printed as they are taken.
void Run(int repetitions)
{
    TBench bench;

    const TLoadResult paced = bench.Load({"--baud", std::to_string(WireBaud)});
    const double wireBits = double(paced.StreamBytes + paced.Packets) * BitsPerByte;
    const double wireLimit = wireBits / WireBaud;
    std::printf("paced at %d baud: %d packets, %lld stream bytes + %d answer bytes\n", WireBaud, paced.Packets,
                static_cast<long long>(paced.StreamBytes), paced.Packets);
    std::printf("  wire limit %.3f s, exchange %.3f s -> %.4f of the wire limit (target >= 0.99)\n", wireLimit,
                paced.ExchangeSeconds, wireLimit / paced.ExchangeSeconds);
    std::printf("  stream build before the first packet %.3f s; whole action %.3f s -> %.4f\n", paced.BuildSeconds,
                paced.BuildSeconds + paced.ExchangeSeconds, wireLimit / (paced.BuildSeconds + paced.ExchangeSeconds));
    // What this machine allows a process that sleeps between packets: the same stream, paced,
    // from a plain-fd sender without Qt.
    const double plainPaced = bench.PlainFdLoad({"--baud", std::to_string(WireBaud)}) * paced.Packets;
    std::printf("  same stream by a plain-fd sender: %.3f s -> %.4f of the wire limit (window / plain = %.3f)\n",
                plainPaced, wireLimit / plainPaced, paced.ExchangeSeconds / plainPaced);

    std::vector<double> perPacket, fdEcho, portEcho, fdLoad;
    int packets = 0;
    for (int i = 0; i < repetitions; ++i) {
        fdEcho.push_back(TBench::EchoThroughFd());
        portEcho.push_back(bench.EchoThroughComPort());
        const TLoadResult unpaced = bench.Load({});
        packets = unpaced.Packets;
        perPacket.push_back(unpaced.ExchangeSeconds / unpaced.Packets);
        fdLoad.push_back(bench.PlainFdLoad());
    }
    const double packet = Median(perPacket), fd = Median(fdEcho), port = Median(portEcho), plain = Median(fdLoad);
    std::printf("unpaced, median of %d runs interleaved: %d packets\n", repetitions, packets);
    std::printf("  mean per packet %.1f us\n", packet * 1e6);
    std::printf("  bare pty echo round trip: plain fd %.1f us, TComPort %.1f us\n", fd * 1e6, port * 1e6);
    std::printf("  per packet / plain fd echo = %.2f (target <= 2)\n", packet / fd);
    std::printf("  per packet / TComPort echo = %.2f\n", packet / port);
    std::printf("  same stream by a plain-fd sender: %.1f us per packet (window / plain = %.2f)\n", plain * 1e6,
                packet / plain);
}

} // namespace

int main(int argc, char** argv) { return RunLoadBenchmark(argc, argv, "bench_load", 5, Run); }
