#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

// Runs ostrem-devsim (or another program that prints a device path first, such as
// ostrem-ptyecho) as a child process for a test or a benchmark.
class TSimulatorProcess {
public:
    // Starts the program and waits for its device path; raises Exception when the program
    // cannot start or exits without printing one (a usage error, say).
    explicit TSimulatorProcess(const std::vector<std::string>& args, const std::string& program = OSTREM_DEVSIM_PATH);
    ~TSimulatorProcess();
    TSimulatorProcess(const TSimulatorProcess&) = delete;
    TSimulatorProcess& operator=(const TSimulatorProcess&) = delete;

    // The pseudo-terminal to open, e.g. "/dev/pts/7".
    const std::string& DevicePath() const { return FDevicePath; }

    // Sends SIGTERM and waits; returns the exit status (or 128 + signal). Safe to call twice.
    int Stop();

    // Waits for the program to end by itself; its exit status, or nothing on time-out.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

    bool IsRunning();

    // Stops the program (as Stop does) and gives the summary line ostrem-devsim prints at exit,
    // e.g. "summary: packets=11 programmed=300 finished=1 read-protection=no" (the last one it
    // printed); empty when there is none that NextSummary has not taken.
    std::string Summary();

    // Waits for the next summary line, which ostrem-devsim also prints at every finish command
    // while it keeps running; empty on time-out or when the program ends without one.
    std::string NextSummary(std::chrono::milliseconds timeout);

    // The flash file that --flash-out wrote; empty when there is none.
    static std::vector<std::uint8_t> ReadFlash(const std::string& file);

    // Arguments for OstremB's side: its records on a flash of flashSize bytes (0: 16 MiB).
    static std::vector<std::string> FormatB(std::vector<std::string> args, std::size_t flashSize = 0);

private:
    std::optional<int> Reap(bool block);
    // Appends what the program writes next to FOutput, waiting up to timeoutMs (-1: no limit);
    // false on time-out or at the end of its output.
    bool ReadOutput(int timeoutMs);

    pid_t FPid = -1;
    int FStdoutFd = -1;
    std::optional<int> FExitStatus;
    std::string FDevicePath;
    // Output read after the device path; NextSummary takes the lines it gives out of it.
    std::string FOutput;
};

} // namespace devsim
