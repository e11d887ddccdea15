// The settings file's reader and writer on a large file of short lines (a damaged or
// hand-edited settings file), used as the form storage uses them: every stored entry of
// OstremB's main window read, then written, then the file saved. Peak memory over the
// file's size as a counter: the peak is reset before each run (Linux's clear_refs), so that
// the file written to set the run up does not count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "rtl/IniFiles.h"

namespace {

constexpr size_t FileBytes = 200 * 1000 * 1000;

const char* const StoredEntries[] = {
    "Left",
    "Top",
    "Width",
    "Height",
    "State",
    "ComPort1.Baud",
    "ComPort1.ComNumber",
    "ComPort1.DataBits",
    "ComPort1.DTR",
    "ComPort1.Parity",
    "ComPort1.RTS",
    "ComPort1.StopBits",
    "cbErase.Checked",
    "cbLBLEN.Checked",
    "cbUncrypted.Checked",
    "fedConfiguration.Text",
    "fedOutput.Text",
    "fedProgramm.Text",
};

// A KiB figure of /proc/self/status ("VmRSS:", "VmHWM:").
long StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + field.size());
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    if (!clear.flush())
        throw std::runtime_error("cannot reset the peak resident size");
}

// Arg 0: empty lines; 1: short entries of the section the form storage reads.
std::string WriteFileOfShortLines(int kind)
{
    const std::string name = "/tmp/bench_settings_" + std::to_string(kind) + ".ini";
    const std::string line = kind == 0 ? "\n" : "k=1\n";
    std::string text = "[TfrmMain]\n";
    text.reserve(FileBytes + line.size());
    while (text.size() < FileBytes)
        text += line;
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

void BM_SettingsFileOfShortLines(benchmark::State& state)
{
    const std::string file = WriteFileOfShortLines(int(state.range(0)));
    const std::string saved = file + ".saved";
    long grownKiB = 0;
    for (auto _ : state) {
        ResetPeak();
        const long before = StatusKiB("VmRSS:");
        {
            TIniFile ini;
            ini.LoadFromFile(file);
            std::string value;
            for (const char* name : StoredEntries)
                benchmark::DoNotOptimize(ini.ReadString("TfrmMain", name, value));
            for (const char* name : StoredEntries)
                ini.WriteString("TfrmMain", name, "1");
            ini.SaveToFile(saved);
        }
        grownKiB = StatusKiB("VmHWM:") - before;
    }
    std::remove(file.c_str());
    std::remove(saved.c_str());
    state.counters["file_MB"] = double(FileBytes) / 1e6;
    state.counters["peak_MB"] = double(grownKiB) * 1024 / 1e6;
    state.counters["peak_per_file"] = double(grownKiB) * 1024 / double(FileBytes);
}

} // namespace

BENCHMARK(BM_SettingsFileOfShortLines)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
