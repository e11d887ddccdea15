#include "loader-b/core/LoaderBCore.h"

#include <cstring>

#include "loader-common/core/Crc16.h"
#include "rtl/Checked.h"
#include "rtl/SysUtils.h"

namespace {

constexpr size_t RecordHeadSize = 6;
constexpr size_t CipherBlockSize = 16;

bool HasPayload(uint8_t command) { return command == 3 || command == 5 || command == 8; }

// One chunk: the image bytes of one page from address A on.
struct TChunk {
    uint32_t Address;
    int32_t Offset;
    int32_t Length;
    int32_t PageBase;
};

// Calls emit(command, address, count, imageOffset) for every packet of the stream in order;
// imageOffset is where a command 3 takes its payload from.
template <class Emit>
void ForEachCommand(bool hasImage, uint32_t lowest, uint32_t highest, int32_t pageSize, const TLoaderBOptions& options,
                    Emit&& emit)
{
    if (hasImage) {
        // 64-bit, then narrowed under the range check.
        for (int64_t a = lowest; a <= int64_t{highest};) {
            if (pageSize == 0)
                throw EDivByZero();
            const int64_t page = a / pageSize;
            TChunk chunk;
            chunk.Address = rtl::RangeChecked<uint32_t>(a);
            chunk.Offset = rtl::RangeChecked<int32_t>(a % pageSize);
            chunk.Length = rtl::Sub(pageSize, chunk.Offset);
            chunk.PageBase = rtl::RangeChecked<int32_t>(page * pageSize);
            const int64_t next = rtl::RangeChecked<uint32_t>((page + 1) * pageSize);
            if (next > int64_t{highest})
                chunk.Length = rtl::RangeChecked<int32_t>(int64_t{highest} - a + 1);
            if (!options.cbErase && chunk.Length != pageSize)
                emit(cmdPreparePage, chunk.PageBase, pageSize, 0);
            emit(cmdWriteData, chunk.Offset, chunk.Length, a - lowest);
            emit(cmdProgram, static_cast<int32_t>(chunk.Address), chunk.Length, 0);
            a = next;
        }
    }
    if (options.cbLBLEN)
        emit(cmdSetReadProtection, ReadProtectionAddress, 0, 0);
    emit(cmdFinish, 0, 0, 0);
}

// A page whose commands or full packets would not fit their fields would program the wrong
// place or send a packet the device misreads.
void CheckPageSizeFitsPackets(int32_t pageSize, bool encrypted)
{
    if (pageSize > MaxCountField)
        throw Exception("PAGE_SIZE " + IntToStr(pageSize) +
                        " does not fit the 16-bit count field of a command (at most " + IntToStr(MaxCountField) + ")");
    const int32_t limit = encrypted ? MaxEncryptedPageSize : MaxPlainPageSize;
    if (pageSize > limit)
        throw Exception("PAGE_SIZE " + IntToStr(pageSize) + " does not fit one " + (encrypted ? "encrypted" : "plain") +
                        " packet with a full page (at most " + IntToStr(limit) + ")");
}

} // namespace

TLoaderBCore::TLoaderBCore(TRijndael& aes) : TLoaderCoreBase(aes) {}

void TLoaderBCore::PreparePacketBuffer(int32_t PageSize)
{
    const int32_t body = rtl::Add(rtl::Add(PageSize, 11), 15);
    FPacketSize = rtl::Mul(rtl::Div(body, 16), 16);
    const int32_t length = rtl::Add(FPacketSize, 4);
    if (length < 0)
        throw ERangeError();
    FPacket.resize(static_cast<size_t>(length));
}

void TLoaderBCore::LoadHexImage(const TStringList& lines, TMemoryStream& image, uint32_t& lowest, uint32_t& highest,
                                const std::string& fileName)
{
    ReadHexImage(lines, fileName, image, lowest, highest);
}

void TLoaderBCore::LoadHexImage(TFileLineReader& lines, TMemoryStream& image, uint32_t& lowest, uint32_t& highest)
{
    ReadHexImage(lines, image, lowest, highest);
}

void TLoaderBCore::BuildCommand(uint8_t Command, int32_t Address, int32_t Count, T_my_array_of_bytes& Data)
{
    size_t n = 0;
    if (HasPayload(Command)) {
        if (Count <= 0 || Data.size() < static_cast<size_t>(Count))
            throw ERangeError();
        n = static_cast<size_t>(Count);
    }
    // In place: the payload moves up behind the head.
    Data.resize(n + RecordHeadSize);
    std::memmove(Data.data() + RecordHeadSize, Data.data(), n);
    const auto address = static_cast<uint32_t>(Address);
    const auto count = static_cast<uint32_t>(Count);
    Data[0] = Command;
    Data[1] = static_cast<uint8_t>(address >> 16);
    Data[2] = static_cast<uint8_t>(address >> 8);
    Data[3] = static_cast<uint8_t>(address);
    Data[4] = static_cast<uint8_t>(count >> 8);
    Data[5] = static_cast<uint8_t>(count);
}

int64_t TLoaderBCore::PacketLength(size_t recordLength) const
{
    size_t body = recordLength + 5;
    if (Encrypting())
        body = (body + CipherBlockSize - 1) / CipherBlockSize * CipherBlockSize;
    return static_cast<int64_t>(body + 4);
}

void TLoaderBCore::WritePacket(const T_my_array_of_bytes& Record, TMemoryStream& Stream)
{
    const size_t length = Record.size();
    if (length == 0)
        throw ERangeError();
    const size_t packet = static_cast<size_t>(PacketLength(length));
    if (packet > FPacket.size())
        throw ERangeError();
    const size_t body = packet - 4;
    if (body + 2 > 0xFFFF)
        throw Exception("A packet of " + IntToStr(static_cast<int64_t>(body + 2)) +
                        " bytes after its count does not fit the 16-bit count field (at most 65535)");

    uint8_t* p = FPacket.data();
    std::memmove(p + 6, Record.data(), length);
    std::memcpy(p + 2, Config.FSignature, 4);
    // The zero byte, then zero padding up to whole blocks when encrypting.
    std::memset(p + 6 + length, 0, body - (length + 4));
    // One CBC chain runs across the whole build: the cipher was keyed once when the
    // configuration was read.
    if (Encrypting())
        FAES.EncryptCBC(p + 2, p + 2, static_cast<uint32_t>(body));
    // Over the body as sent, after encryption.
    const uint16_t crc = Crc16Buffer(p + 2, body);
    p[2 + body] = static_cast<uint8_t>(crc >> 8);
    p[3 + body] = static_cast<uint8_t>(crc);
    p[0] = static_cast<uint8_t>((body + 2) >> 8);
    p[1] = static_cast<uint8_t>(body + 2);
    Stream.Write(p, static_cast<int32_t>(packet));
}

void TLoaderBCore::BuildProgramStream(const TLoaderBOptions& options, TMemoryStream& stream)
{
    FUncrypted = options.cbUncrypted;
    ReadConfiguration(options.ConfigFile);
    const int32_t pageSize = Config.FWorkPageSize;
    CheckPageSizeFitsPackets(pageSize, Encrypting());
    PreparePacketBuffer(pageSize);
    if (pageSize < 0)
        throw ERangeError();
    T_my_array_of_bytes work(static_cast<size_t>(pageSize));

    uint32_t lowest = NoLowestAddress;
    uint32_t highest = 0;
    const bool hasImage = !options.ImageFile.empty();
    if (hasImage) {
        // A block of the file at a time: its text is never held whole.
        TFileLineReader lines(options.ImageFile);
        LoadHexImage(lines, FImage, lowest, highest);
    }

    // The stream's size is known before the first packet, so it is never moved while it grows.
    int64_t total = 0;
    ForEachCommand(hasImage, lowest, highest, pageSize, options, [&](uint8_t command, int32_t, int32_t count, int64_t) {
        total += PacketLength(RecordHeadSize + (command == cmdWriteData ? static_cast<size_t>(count) : 0));
    });
    stream.Reserve(stream.Position() + total);

    const uint8_t* memory = FImage.Memory();
    ForEachCommand(hasImage, lowest, highest, pageSize, options,
                   [&](uint8_t command, int32_t address, int32_t count, int64_t imageOffset) {
                       if (command == cmdWriteData)
                           work.assign(memory + imageOffset, memory + imageOffset + count);
                       BuildCommand(command, address, count, work);
                       WritePacket(work, stream);
                   });
}
