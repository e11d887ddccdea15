// ostrem-devsim: the device's serial bootloader at the far end of a pseudo-terminal.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "rtl/Dialogs.h"
#include "rtl/Guard.h"
#include "tools/devsim/Bootloader.h"
#include "tools/devsim/DeviceConfig.h"
#include "tools/devsim/ProgramMessages.h"
#include "tools/devsim/PtyMaster.h"
#include "tools/devsim/SimulatorOptions.h"

namespace devsim {
namespace {

using TClock = std::chrono::steady_clock;

// When the loader's bytes come off a wire of the given speed. Bytes are numbered from the start
// of the session; a chunk read now cannot have started arriving before the previous one had.
class TWireClock {
public:
    explicit TWireClock(long baud)
        : FByteTime(baud > 0 ? std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(10.0 / baud))
                             : TClock::duration::zero())
    {}

    void Received(std::size_t chunkSize, TClock::time_point now)
    {
        FChunkFirst = FTotal;
        FTotal += chunkSize;
        FChunkBase = std::max(now, FChunkBase + TimeFor(FChunkSize));
        FChunkSize = chunkSize;
    }

    // Arrival of byte number n, which belongs to the latest chunk.
    TClock::time_point ArrivalOf(std::size_t n) const { return FChunkBase + TimeFor(n - FChunkFirst + 1); }

    TClock::duration TimeFor(std::size_t bytes) const { return FByteTime * static_cast<long>(bytes); }

private:
    TClock::duration FByteTime;
    std::size_t FTotal = 0;
    std::size_t FChunkFirst = 0;
    std::size_t FChunkSize = 0;
    TClock::time_point FChunkBase{};
};

std::string HexList(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char item[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(item, sizeof item, text.empty() ? "%02X" : ",%02X", byte);
        text += item;
    }
    return text.empty() ? "(none)" : text;
}

class TSimulator {
public:
    TSimulator(const TSimulatorOptions& options, TBootloader& bootloader, TPtyMaster& pty)
        : FOptions(options)
        , FBootloader(bootloader)
        , FPty(pty)
        , FWire(options.Baud)
    {}

    int Run()
    {
        std::vector<std::uint8_t> buffer;
        bool running = true;
        while (running) {
            const std::size_t before = buffer.size();
            if (FPty.Wait(buffer) != TPtyMaster::TEvent::Data)
                break;
            FWire.Received(buffer.size() - before, TClock::now());
            running = HandleCompletePackets(buffer);
        }
        SaveFlashAtExit();
        if (FOptions.Log) {
            const TFlashModel& flash = FBootloader.Flash();
            std::fprintf(stderr, "devsim: exit after %ld packets, %zu flash bytes programmed, read protection %s\n",
                         FPackets, flash.WrittenCount(), flash.ReadProtected() ? "yes" : "no");
        }
        PrintSummary();
        return 0;
    }

private:
    // False when the simulator must stop.
    bool HandleCompletePackets(std::vector<std::uint8_t>& buffer)
    {
        while (buffer.size() >= 2) {
            const std::size_t count = static_cast<std::size_t>(buffer[0] << 8 | buffer[1]);
            if (buffer.size() < 2 + count)
                break;
            const TClock::time_point arrived = FWire.ArrivalOf(FConsumed + 1 + count);
            const std::vector<std::uint8_t> payload(buffer.begin() + 2, buffer.begin() + 2 + static_cast<long>(count));
            buffer.erase(buffer.begin(), buffer.begin() + 2 + static_cast<long>(count));
            FConsumed += 2 + count;
            if (!HandlePacket(payload, arrived))
                return false;
        }
        return true;
    }

    bool HandlePacket(const std::vector<std::uint8_t>& payload, TClock::time_point arrived)
    {
        const long number = ++FPackets;
        if (number == FOptions.VanishAt) {
            if (FOptions.Log)
                std::fprintf(stderr, "devsim: #%ld vanished\n", number);
            FPty.Close();
            return false;
        }
        const TPacketFate fate = number == FOptions.ErrorAt ? TPacketFate::Rejected
            : number == FOptions.SilentAt                   ? TPacketFate::Unanswered
                                                            : TPacketFate::Answered;
        const TPacketReport report = FBootloader.Handle(payload, fate);
        // A finished stream's flash is on disk, and its verdict printed, before the loader learns
        // that it is done: the loader keeps the terminal open after its last packet.
        if (report.Finished) {
            ++FFinished;
            SaveFlash();
            PrintSummary();
        }

        std::vector<std::uint8_t> answer;
        if (fate == TPacketFate::Rejected)
            answer = {FOptions.ErrorCode};
        else if (fate == TPacketFate::Answered)
            answer = report.Error ? std::vector<std::uint8_t>{*report.Error} : FOptions.AckBytes;

        bool awake = TStopSignal::SleepUntil(arrived);
        if (awake)
            awake = TStopSignal::SleepUntil(TClock::now() + std::chrono::milliseconds(FOptions.DelayMs));
        if (awake && !answer.empty()) {
            awake = TStopSignal::SleepUntil(TClock::now() + FWire.TimeFor(answer.size()));
            if (awake)
                FPty.Write(answer.data(), answer.size());
        }
        Log(number, report, answer, fate);
        return awake;
    }

    void Log(long number, const TPacketReport& report, const std::vector<std::uint8_t>& answer, TPacketFate fate) const
    {
        if (!FOptions.Log)
            return;
        std::string what;
        if (report.Record) {
            char text[80];
            std::snprintf(text, sizeof text, "cmd %d addr 0x%04X len %u", report.Record->Command,
                          static_cast<unsigned>(report.Record->Address), static_cast<unsigned>(report.Record->Length));
            what = text;
        }
        if (!report.Problem.empty())
            what += (what.empty() ? "" : " ") + ("(" + report.Problem + ")");
        const char* note = fate == TPacketFate::Rejected ? " (forced)"
            : fate == TPacketFate::Unanswered            ? " (silent)"
                                                         : "";
        std::fprintf(stderr, "devsim: #%ld %s -> %s%s\n", number, what.c_str(), HexList(answer).c_str(), note);
    }

    void PrintSummary() const
    {
        const TFlashModel& flash = FBootloader.Flash();
        std::printf("summary: packets=%ld programmed=%zu finished=%ld read-protection=%s\n", FPackets,
                    flash.WrittenCount(), FFinished, flash.ReadProtected() ? "yes" : "no");
        std::fflush(stdout);
    }

    void SaveFlash() const
    {
        if (FOptions.FlashOut.empty())
            return;
        // A flash file that cannot be written is reported; the device goes on answering.
        rtl::RunGuarded([this] { FBootloader.Flash().SaveTo(FOptions.FlashOut); });
    }

    void SaveFlashAtExit() const
    {
        if (FPackets > 0)
            SaveFlash();
    }

    const TSimulatorOptions& FOptions;
    TBootloader& FBootloader;
    TPtyMaster& FPty;
    TWireClock FWire;
    long FPackets = 0;
    long FFinished = 0;
    // Bytes of the session taken out of the buffer as whole packets.
    std::size_t FConsumed = 0;
};

// The simulator that the command line asks for, until it ends; its exit status.
int RunSimulator(const std::vector<std::string>& args)
{
    const TSimulatorOptions options = ParseSimulatorOptions(args);
    if (options.Help) {
        std::fputs(SimulatorUsage(), stdout);
        return 0;
    }
    std::optional<TDeviceConfig> config;
    if (!options.ConfigPath.empty())
        config = ReadDeviceConfig(options.ConfigPath);
    TBootloader bootloader(config, options.Plain, MakeStreamFormat(options.Format), options.FlashSize);
    TStopSignal::Install();
    TPtyMaster pty;
    // Standing in for a wire, the simulator must not add its own wake-up delays to it.
    if (options.Baud > 0)
        pty.SetSpinWindow(std::chrono::milliseconds(5));
    std::printf("%s\n", pty.SlavePath().c_str());
    std::fflush(stdout);
    TSimulator simulator(options, bootloader, pty);
    return simulator.Run();
}

} // namespace
} // namespace devsim

int main(int argc, char** argv)
{
    devsim::ShowMessagesOnStderr("ostrem-devsim");
    try {
        return devsim::RunSimulator(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const devsim::EUsageError& error) {
        rtl::ShowError(error.Message());
        std::fputs(devsim::SimulatorUsage(), stderr);
        return 2;
    } catch (...) {
        rtl::HandleCurrentException();
        return 1;
    }
}
