#include "loader-a/core/LoaderACore.h"

#include <algorithm>
#include <cstdio>

#include "rtl/Checked.h"
#include "rtl/Random.h"
#include "rtl/SysUtils.h"

namespace {

constexpr int32_t OptionByteAddress = 0xFFBF;
constexpr int32_t ProtectionBlockAddress = 0xFFB0;
constexpr size_t ProtectionBlockSize = 14;
constexpr size_t ProtectionByteIndex = 13;

std::string HexAddress(int64_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%X", static_cast<unsigned>(static_cast<uint32_t>(address)));
    return text;
}

int32_t PageBase(int32_t address, int32_t pageSize) { return rtl::Mul(rtl::Div(address, pageSize), pageSize); }

uint8_t HighByte(int64_t value) { return static_cast<uint8_t>((static_cast<uint64_t>(value) >> 8) & 0xFF); }
uint8_t LowByte(int64_t value) { return static_cast<uint8_t>(value & 0xFF); }

// Raises unless a packet can carry the chunk exactly: its length in the count field and
// every address of it in the 16-bit address field.
void CheckChunkFitsPacket(int32_t address, int32_t length)
{
    if (length > MaxPacketPayload)
        throw Exception("Data block of " + IntToStr(length) + " bytes at " + HexAddress(address) +
                        " does not fit one packet (at most " + IntToStr(MaxPacketPayload) + " bytes)");
    const int64_t last = int64_t{address} + length - 1;
    // A wrapped address would program the data somewhere else.
    if (address < 0 || last > 0xFFFF)
        throw Exception("Data at " + HexAddress(address) + ".." + HexAddress(last) +
                        " does not fit a 16-bit packet address");
}

} // namespace

TLoaderACore::TLoaderACore(TRijndael& aes) : TLoaderCoreBase(aes) {}

void TLoaderACore::BuildPacket(int32_t command, int32_t address, const Tarb& data, TMemoryStream& stream)
{
    const size_t n = command == cmdWriteData ? data.size() : 0;
    const size_t bodyLength = (10 + n + 15) / 16 * 16;
    FPacket.assign(bodyLength + 4, 0);

    FPacket[6] = rtl::ToByte(command);
    FPacket[7] = HighByte(address);
    FPacket[8] = LowByte(address);
    FPacket[9] = HighByte(static_cast<int64_t>(data.size()));
    FPacket[10] = LowByte(static_cast<int64_t>(data.size()));
    if (command == cmdWriteData) {
        rtl::CheckIndex(0, data.size());
        std::copy(data.begin(), data.end(), FPacket.begin() + 11);
    }
    FPacket[11 + n] = 0;
    for (size_t i = 12 + n; i < bodyLength + 2; ++i)
        FPacket[i] = static_cast<uint8_t>(rtl::Random(256));
    std::copy(Config.FSignature, Config.FSignature + 4, FPacket.begin() + 2);

    uint8_t* body = FPacket.data() + 2;
    // One CBC chain runs across the whole build: the cipher was keyed once when the
    // configuration was read.
    if (Encrypting())
        FAES.EncryptCBC(body, body, static_cast<uint32_t>(bodyLength));

    // Over the body as sent, after encryption.
    uint16_t crc = CrcInitialValue;
    for (size_t i = 0; i < bodyLength; ++i)
        crc = Crc16Update(body[i], crc);
    FPacket[bodyLength + 2] = HighByte(crc);
    FPacket[bodyLength + 3] = LowByte(crc);
    FPacket[0] = HighByte(static_cast<int64_t>(bodyLength + 2));
    FPacket[1] = LowByte(static_cast<int64_t>(bodyLength + 2));

    stream.Write(FPacket);
}

void TLoaderACore::BuildProgramStream(THEXfile& hexFile, const TProgramStreamOptions& options, TMemoryStream& stream)
{
    FUncrypted = options.Uncrypted;
    ReadConfiguration(options.ConfigFile);
    hexFile.Open(options.ImageFile);

    const int32_t pageSize = Config.FWorkPageSize;
    // Commands 5 and 7 take the last block's address and bytes.
    int32_t chunkAddress = 0;
    Tarb chunk;
    for (;;) {
        int32_t address = 0;
        bool end = false;
        hexFile.GetAddress(address, end);
        // Reported only before the first block: the image holds no data. A stream of
        // commands 5 and 7 alone would load with success and program nothing.
        if (end)
            throw Exception("The image file \"" + options.ImageFile + "\" holds no data records");
        const int32_t room = rtl::Sub(pageSize, rtl::Mod(address, pageSize));
        const int32_t pageBase = PageBase(address, pageSize);
        const int32_t length = hexFile.ReadBlock(room, chunk, chunkAddress, end);
        if (length == 0)
            break;
        CheckChunkFitsPacket(chunkAddress, length);
        if (!options.Erase && length != pageSize)
            BuildPacket(cmdPreparePage, pageBase, chunk, stream);
        BuildPacket(cmdWriteData, chunkAddress, chunk, stream);
        BuildPacket(cmdProgram, chunkAddress, chunk, stream);
        if (end)
            break;
    }
    // After a chunk that ended at 0xFFFF this address is 0x10000: its low 16 bits go out,
    // which the device expects there.
    BuildPacket(cmdEndOfImage, chunkAddress, chunk, stream);
    BuildPacket(cmdFinish, chunkAddress, chunk, stream);
}

void TLoaderACore::BuildProtectionStream(const std::string& configFile, bool uncrypted,
                                         const TProtectionSettings& settings, TMemoryStream& stream)
{
    // Taken per build like the program stream does, so this stream's encryption never
    // depends on an earlier build.
    FUncrypted = uncrypted;
    ReadConfiguration(configFile);
    const int32_t pageSize = Config.FWorkPageSize;

    uint8_t option = 0xFF;
    if (!settings.EnableSecurity)
        option = 0xFE;
    if (settings.EnableRedir)
        option &= 0xBF;
    if (!settings.EnableTempUnsec)
        option &= 0x7F;
    const Tarb optionData{option};
    BuildPacket(cmdPreparePage, PageBase(OptionByteAddress, pageSize), optionData, stream);
    BuildPacket(cmdWriteData, OptionByteAddress, optionData, stream);
    BuildPacket(cmdProgram, OptionByteAddress, optionData, stream);

    Tarb block(ProtectionBlockSize, 0xFF);
    if (settings.EnableTempUnsec)
        for (size_t k = 0; k < settings.KeyTexts.size(); ++k)
            block[k] = rtl::ToByte(StrToInt("$" + settings.KeyTexts[k]));
    if (!settings.OpenUnprotected)
        block[ProtectionByteIndex] &= 0x7F;
    if (settings.ProtectionEnable)
        block[ProtectionByteIndex] =
            rtl::ToByte(int64_t{settings.BlockIndex} * 8 | (block[ProtectionByteIndex] & 0x87));

    BuildPacket(cmdPreparePage, PageBase(ProtectionBlockAddress, pageSize), block, stream);
    BuildPacket(cmdWriteData, ProtectionBlockAddress, block, stream);
    BuildPacket(cmdProgram, ProtectionBlockAddress, block, stream);
    BuildPacket(cmdFinish, ProtectionBlockAddress, block, stream);
}
