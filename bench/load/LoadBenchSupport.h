#pragma once
// What the load benchmarks share: their input files, a load through a window as the user
// starts it, and the bare sender that measures what the simulator and the pseudo-terminal cost
// without Qt and without the loader's code.

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/Application.h"
#include "forms/DialogRecorder.h"

namespace loadbench {

constexpr int ImageSize = 65536;
// A byte on the wire: start bit, eight data bits, stop bit.
constexpr int BitsPerByte = 10;

// 128-byte pages, a 128-bit key.
inline const char* const Config = "PAGE_SIZE=128\nMEM_SIZE=65536\n"
                                  "KEY1=0123456789ABCDEF0123456789ABCDEF0123\n"
                                  "INITIAL_VECTOR=000102030405060708090A0B0C0D0E0F\n"
                                  "SIGNATURE=A1B2C3D4\n";

inline void WriteText(const QString& path, const std::string& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Intel HEX data records of 16 bytes from address 0 up to size (a multiple of 16).
inline std::string HexImage(int size)
{
    std::string text;
    char line[64];
    for (int address = 0; address < size; address += 16) {
        std::snprintf(line, sizeof line, ":10%04X00", address);
        text += line;
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        for (int i = 0; i < 16; ++i) {
            const unsigned value = unsigned(address * 7 + i * 13) & 0xFF;
            sum += value;
            std::snprintf(line, sizeof line, "%02X", value);
            text += line;
        }
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\n";
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline int CountPackets(const std::vector<uint8_t>& stream)
{
    int packets = 0;
    for (size_t at = 0; at + 1 < stream.size(); at += 2 + size_t(stream[at] << 8 | stream[at + 1]))
        ++packets;
    return packets;
}

struct TLoadTimes {
    double BuildSeconds;    // from the action to the first packet queued
    double ExchangeSeconds; // from the first packet queued to "Ok!"
    double Seconds() const { return BuildSeconds + ExchangeSeconds; }
};

// The configuration and the image, in a directory of their own, and loads of them through a
// window.
class TLoadFixture {
public:
    TLoadFixture()
    {
        WriteText(Path("device.cfg"), Config);
        WriteText(Path("image.hex"), HexImage(ImageSize));
    }

    QString Path(const char* name) const { return FDir.filePath(QLatin1String(name)); }
    std::string ConfigFile() const { return Path("device.cfg").toStdString(); }

    // Names the two files in a window that is ready, starts its load as the user does and runs
    // the events until the status bar says "Ok!" or a box shows (two minutes at the most);
    // raises unless the load ended with "Ok!". Keeps the stream the window sent.
    template <class Window>
    TLoadTimes Load(Window& window, const forms::TDialogRecorder& dialogs)
    {
        window.fedConfiguration->SetText(Path("device.cfg"));
        window.fedProgramm->SetText(Path("image.hex"));
        auto done = [&] { return window.StatusBar->PanelText(1) == QLatin1String("Ok!") || !dialogs.Messages.empty(); };
        QElapsedTimer clock;
        clock.start();
        window.actLoadToDevice->trigger();
        const qint64 firstQueued = clock.nsecsElapsed();
        while (!done() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 finished = clock.nsecsElapsed();
        if (!dialogs.Messages.empty() || !done())
            throw std::runtime_error("the load failed: " +
                                     (dialogs.Messages.empty() ? std::string("no end") : dialogs.Messages[0].Text));
        FStream = window.Stream()->Bytes();
        return {firstQueued / 1e9, (finished - firstQueued) / 1e9};
    }

    // The stream of the last load.
    const std::vector<uint8_t>& Stream() const { return FStream; }

private:
    QTemporaryDir FDir;
    std::vector<uint8_t> FStream;
};

// A benchmark program's run, offscreen in the application object the windows need: run is
// given the repetitions the first argument asks for, else defaultRepetitions. What it raises
// ends the program with its text.
inline int RunLoadBenchmark(int argc, char** argv, const char* name, int defaultRepetitions, void (*run)(int))
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultRepetitions;
    try {
        run(repetitions);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
    return 0;
}

inline int OpenRaw(const std::string& device)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + device);
    termios attributes{};
    ::tcgetattr(fd, &attributes);
    ::cfmakeraw(&attributes);
    ::tcsetattr(fd, TCSANOW, &attributes);
    return fd;
}

// Sends the stream packet by packet through plain writes, each after the answer to the one
// before in a blocking poll; the seconds from the first write to the last answer.
inline double BareSend(const std::vector<uint8_t>& stream, const std::string& device)
{
    const int fd = OpenRaw(device);
    QElapsedTimer clock;
    clock.start();
    for (size_t at = 0; at + 1 < stream.size();) {
        const size_t length = 2 + size_t(stream[at] << 8 | stream[at + 1]);
        if (::write(fd, &stream[at], length) != ssize_t(length))
            throw std::runtime_error("packet write failed");
        at += length;
        uint8_t answer = 0;
        pollfd waiter{fd, POLLIN, 0};
        if (::poll(&waiter, 1, 1000) != 1 || ::read(fd, &answer, 1) != 1 || answer != 0x06)
            throw std::runtime_error("packet not acknowledged");
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    ::close(fd);
    return seconds;
}

} // namespace loadbench
