// ostrem-devsim: the device's serial bootloader at the far end of a pseudo-terminal.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "tools/devsim/Bootloader.h"
#include "tools/devsim/DeviceConfig.h"
#include "tools/devsim/PtyMaster.h"
#include "tools/devsim/SimulatorOptions.h"

namespace devsim {
namespace {

using Clock = std::chrono::steady_clock;

// When the loader's bytes come off a wire of the given speed. Bytes are numbered from the start
// of the session; a chunk read now cannot have started arriving before the previous one had.
class WireClock {
public:
    explicit WireClock(long baud)
        : byteTime_(baud > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / baud))
                             : Clock::duration::zero())
    { }

    void Received(std::size_t chunkSize, Clock::time_point now)
    {
        chunkFirst_ = total_;
        total_ += chunkSize;
        chunkBase_ = std::max(now, chunkBase_ + TimeFor(chunkSize_));
        chunkSize_ = chunkSize;
    }

    // Arrival of byte number n, which belongs to the latest chunk.
    Clock::time_point ArrivalOf(std::size_t n) const { return chunkBase_ + TimeFor(n - chunkFirst_ + 1); }

    Clock::duration TimeFor(std::size_t bytes) const { return byteTime_ * static_cast<long>(bytes); }

private:
    Clock::duration byteTime_;
    std::size_t total_ = 0;
    std::size_t chunkFirst_ = 0;
    std::size_t chunkSize_ = 0;
    Clock::time_point chunkBase_{};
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

class Simulator {
public:
    Simulator(const SimulatorOptions& options, Bootloader& bootloader, PtyMaster& pty)
        : options_(options)
        , bootloader_(bootloader)
        , pty_(pty)
        , wire_(options.baud)
    { }

    int Run()
    {
        std::vector<std::uint8_t> buffer;
        bool running = true;
        while (running) {
            const std::size_t before = buffer.size();
            if (pty_.Wait(buffer) != PtyMaster::Event::Data)
                break;
            wire_.Received(buffer.size() - before, Clock::now());
            running = HandleCompletePackets(buffer);
        }
        SaveFlashAtExit();
        if (options_.log) {
            const FlashModel& flash = bootloader_.Flash();
            std::fprintf(stderr, "devsim: exit after %ld packets, %zu flash bytes programmed, read protection %s\n",
                         packets_, flash.WrittenCount(), flash.ReadProtected() ? "yes" : "no");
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
            const Clock::time_point arrived = wire_.ArrivalOf(consumed_ + 1 + count);
            const std::vector<std::uint8_t> payload(buffer.begin() + 2, buffer.begin() + 2 + static_cast<long>(count));
            buffer.erase(buffer.begin(), buffer.begin() + 2 + static_cast<long>(count));
            consumed_ += 2 + count;
            if (!HandlePacket(payload, arrived))
                return false;
        }
        return true;
    }

    bool HandlePacket(const std::vector<std::uint8_t>& payload, Clock::time_point arrived)
    {
        const long number = ++packets_;
        if (number == options_.vanishAt) {
            if (options_.log)
                std::fprintf(stderr, "devsim: #%ld vanished\n", number);
            pty_.Close();
            return false;
        }
        const PacketFate fate = number == options_.errorAt ? PacketFate::Rejected
            : number == options_.silentAt                  ? PacketFate::Unanswered
                                                           : PacketFate::Answered;
        const PacketReport report = bootloader_.Handle(payload, fate);
        // A finished stream's flash is on disk, and its verdict printed, before the loader learns
        // that it is done: the loader keeps the terminal open after its last packet.
        if (report.finished) {
            ++finished_;
            SaveFlash();
            PrintSummary();
        }

        std::vector<std::uint8_t> answer;
        if (fate == PacketFate::Rejected)
            answer = {options_.errorCode};
        else if (fate == PacketFate::Answered)
            answer = report.error ? std::vector<std::uint8_t>{*report.error} : options_.ackBytes;

        bool awake = StopSignal::SleepUntil(arrived);
        if (awake)
            awake = StopSignal::SleepUntil(Clock::now() + std::chrono::milliseconds(options_.delayMs));
        if (awake && !answer.empty()) {
            awake = StopSignal::SleepUntil(Clock::now() + wire_.TimeFor(answer.size()));
            if (awake)
                pty_.Write(answer.data(), answer.size());
        }
        Log(number, report, answer, fate);
        return awake;
    }

    void Log(long number, const PacketReport& report, const std::vector<std::uint8_t>& answer, PacketFate fate) const
    {
        if (!options_.log)
            return;
        std::string what;
        if (report.record) {
            char text[80];
            std::snprintf(text, sizeof text, "cmd %d addr 0x%04X len %u", report.record->command,
                          static_cast<unsigned>(report.record->address), static_cast<unsigned>(report.record->length));
            what = text;
        }
        if (!report.problem.empty())
            what += (what.empty() ? "" : " ") + ("(" + report.problem + ")");
        const char* note = fate == PacketFate::Rejected ? " (forced)"
            : fate == PacketFate::Unanswered            ? " (silent)"
                                                        : "";
        std::fprintf(stderr, "devsim: #%ld %s -> %s%s\n", number, what.c_str(), HexList(answer).c_str(), note);
    }

    void PrintSummary() const
    {
        const FlashModel& flash = bootloader_.Flash();
        std::printf("summary: packets=%ld programmed=%zu finished=%ld read-protection=%s\n", packets_,
                    flash.WrittenCount(), finished_, flash.ReadProtected() ? "yes" : "no");
        std::fflush(stdout);
    }

    void SaveFlash() const
    {
        if (options_.flashOut.empty())
            return;
        try {
            bootloader_.Flash().SaveTo(options_.flashOut);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "ostrem-devsim: %s\n", error.what());
        }
    }

    void SaveFlashAtExit() const
    {
        if (packets_ > 0)
            SaveFlash();
    }

    const SimulatorOptions& options_;
    Bootloader& bootloader_;
    PtyMaster& pty_;
    WireClock wire_;
    long packets_ = 0;
    long finished_ = 0;
    // Bytes of the session taken out of the buffer as whole packets.
    std::size_t consumed_ = 0;
};

} // namespace
} // namespace devsim

int main(int argc, char** argv)
{
    using namespace devsim;
    SimulatorOptions options;
    try {
        options = ParseSimulatorOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "ostrem-devsim: %s\n%s", error.what(), SimulatorUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(SimulatorUsage(), stdout);
        return 0;
    }
    try {
        std::optional<DeviceConfig> config;
        if (!options.configPath.empty())
            config = ReadDeviceConfig(options.configPath);
        Bootloader bootloader(config, options.plain, MakeStreamFormat(options.format), options.flashSize);
        StopSignal::Install();
        PtyMaster pty;
        // Standing in for a wire, the simulator must not add its own wake-up delays to it.
        if (options.baud > 0)
            pty.SetSpinWindow(std::chrono::milliseconds(5));
        std::printf("%s\n", pty.SlavePath().c_str());
        std::fflush(stdout);
        Simulator simulator(options, bootloader, pty);
        return simulator.Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ostrem-devsim: %s\n", error.what());
        return 1;
    }
}
