#include "tools/devsim/SimulatorOptions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tools/devsim/FlashModel.h"
#include "tools/devsim/StreamFormat.h"

namespace devsim {

namespace {

long ParseCount(const std::string& option, const std::string& text, long minimum)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < minimum || value > INT_MAX) {
        throw EUsageError(option + ": '" + text + "' is not a number of at least " + std::to_string(minimum));
    }
    return value;
}

// Decimal, or hexadecimal after "0x": "65536", "0x10000".
std::size_t ParseSize(const std::string& option, const std::string& text, std::size_t maximum)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' || errno != 0 ||
        value == 0 || value > maximum) {
        throw EUsageError(option + ": '" + text + "' is not a size from 1 to " + std::to_string(maximum));
    }
    return static_cast<std::size_t>(value);
}

// Byte values are hexadecimal, with or without "0x": "06", "0x33", "FF".
std::uint8_t ParseByte(const std::string& option, std::string text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 16);
    if (text.empty() || text.size() > 2 || *end != '\0' || !std::isxdigit(static_cast<unsigned char>(text[0]))) {
        throw EUsageError(option + ": '" + text + "' is not a hex byte");
    }
    return static_cast<std::uint8_t>(value);
}

std::vector<std::uint8_t> ParseByteList(const std::string& option, const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::string item;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',' || text[i] == ' ') {
            if (!item.empty())
                bytes.push_back(ParseByte(option, item));
            item.clear();
        } else {
            item += text[i];
        }
    }
    if (bytes.empty())
        throw EUsageError(option + ": no bytes given");
    return bytes;
}

} // namespace

TSimulatorOptions ParseSimulatorOptions(const std::vector<std::string>& args)
{
    TSimulatorOptions options;
    bool errorCodeGiven = false;
    std::optional<std::uint8_t> ack;
    std::optional<std::vector<std::uint8_t>> answerBytes;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw EUsageError(option + " needs a value");
            return args[++i];
        };
        if (option == "--config")
            options.ConfigPath = value();
        else if (option == "--plain")
            options.Plain = true;
        else if (option == "--format")
            options.Format = value();
        else if (option == "--ack")
            ack = ParseByte(option, value());
        else if (option == "--answer-bytes")
            answerBytes = ParseByteList(option, value());
        else if (option == "--error-at")
            options.ErrorAt = ParseCount(option, value(), 1);
        else if (option == "--error-code") {
            options.ErrorCode = ParseByte(option, value());
            errorCodeGiven = true;
        } else if (option == "--silent-at")
            options.SilentAt = ParseCount(option, value(), 1);
        else if (option == "--vanish-at")
            options.VanishAt = ParseCount(option, value(), 1);
        else if (option == "--delay-ms")
            options.DelayMs = ParseCount(option, value(), 0);
        else if (option == "--baud")
            options.Baud = ParseCount(option, value(), 1);
        else if (option == "--flash-out")
            options.FlashOut = value();
        else if (option == "--flash-size")
            options.FlashSize = ParseSize(option, value(), TFlashModel::MaxSize);
        else if (option == "--log")
            options.Log = true;
        else if (option == "--help" || option == "-h")
            options.Help = true;
        else
            throw EUsageError("unknown option '" + option + "'");
    }
    if (options.ErrorAt != 0 && !errorCodeGiven)
        throw EUsageError("--error-at needs --error-code");
    if (!MakeStreamFormat(options.Format))
        throw EUsageError("--format: unknown format '" + options.Format + "'");
    if (answerBytes)
        options.AckBytes = *answerBytes;
    else if (ack)
        options.AckBytes = {*ack};
    return options;
}

const char* SimulatorUsage()
{
    return "usage: ostrem-devsim [options]\n"
           "Acts as the device's serial bootloader on a new pseudo-terminal and prints the\n"
           "terminal's device path as the first line on stdout. Runs until the loader closes the\n"
           "terminal after having sent something, or until SIGTERM/SIGINT.\n"
           "\n"
           "  --config FILE        the loader's configuration file: page size, signature, key, vector\n"
           "                       (without it: no signature check, plain bodies, page size 128)\n"
           "  --plain              bodies are not encrypted even though the file gives a key\n"
           "  --format a|b         command record format (a: OstremA's, the default; b: OstremB's)\n"
           "  --ack BYTE           acknowledging answer (default 06)\n"
           "  --answer-bytes LIST  acknowledge with these bytes in one write, e.g. \"06,06\"\n"
           "  --error-at K         answer packet K (from 1) with --error-code and do not apply it\n"
           "  --error-code BYTE    the answer for --error-at\n"
           "  --silent-at K        apply packet K but send no answer, then keep reading\n"
           "  --vanish-at K        close the terminal instead of answering packet K, then exit\n"
           "  --delay-ms D         wait D ms before each answer\n"
           "  --baud B             pace as a wire of B baud, 10 bits a byte, both directions\n"
           "  --flash-out FILE     write the flash bytes at every finish command and at exit\n"
           "  --flash-size N       flash bytes, up to 16 MiB (default: 65536 for a, 16777216 for b);\n"
           "                       addresses past it are answered 55 (invalid area)\n"
           "  --log                one line per packet on stderr\n"
           "  --help               this text\n"
           "Byte values are hexadecimal (\"33\" or \"0x33\"); K, D and B are decimal, N decimal or 0x hex.\n"
           "At every finish command (before its answer) and at exit one summary line goes to\n"
           "stdout: packets, flash bytes programmed, finish commands, read protection (set by\n"
           "OstremB's command 6), e.g.\n"
           "\"summary: packets=11 programmed=300 finished=1 read-protection=no\".\n"
           "Exit status: 0 done, 1 cannot run (configuration, terminal), 2 bad usage.\n";
}

} // namespace devsim
