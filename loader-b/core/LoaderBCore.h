#pragma once
// The build state and steps behind OstremB's main window: the HEX image loader, the command
// record, the packet writer and the stream builder. Qt-free.
//
// How the window uses it: TfrmMain owns one TLoaderBCore (made with the window's `AES`) and
// forwards its methods of the same names to it. For a build it reads its controls into a
// TLoaderBOptions, sets the hourglass, builds into a stream of its own (the emptied stream of
// an earlier build that no load holds, or a new one) and puts that stream into FStream only
// when BuildProgramStream returns, so that a stopped build leaves nothing that could be saved
// or sent; the cursor goes back in every case. Everything the
// steps raise is one of the run-time's exceptions (rtl/SysUtils.h, cipher/CipherBase.h) and
// goes to the application's default handling: EAbort after "Configuration file?" is the
// silent stop, every other one is shown with its text. The window saves the stream with
// TMemoryStream::SaveToFile.

#include <cstdint>
#include <string>
#include <vector>

#include "cipher/RijndaelCipher.h"
#include "loader-common/core/CommandCodes.h"
#include "loader-common/core/Configuration.h"
#include "loader-common/core/LoaderCoreBase.h"
#include "loader-b/core/HexImage.h"
#include "rtl/Classes.h"
#include "rtl/Files.h"

// The byte array that carries image chunks, command records, packets and key material.
using T_my_array_of_bytes = std::vector<uint8_t>;

// OstremB's own command code.
constexpr uint8_t cmdSetReadProtection = 6;

// The address of the read-protection command.
constexpr int32_t ReadProtectionAddress = 0xFF0000;

// The record's count field has 16 bits.
constexpr int32_t MaxCountField = 0xFFFF;
// The largest page whose full command 3 still fits the packet's 16-bit length field B + 2:
// plain, B = page + 11; encrypted, B is that rounded up to 16 bytes (65520 at the most).
constexpr int32_t MaxPlainPageSize = 65522;
constexpr int32_t MaxEncryptedPageSize = 65509;

// What the window reads from its controls for a build.
struct TLoaderBOptions {
    // fedConfiguration.FileName; empty shows "Configuration file?" and stops silently.
    std::string ConfigFile;
    // fedProgramm.FileName; empty builds the closing packets alone.
    std::string ImageFile;
    // Pages are erased before programming: no command 2 for short chunks.
    bool cbErase = true;
    // Command 6 (read protection) before the finishing packet.
    bool cbLBLEN = false;
    // Every packet plain, even when the configuration gives a key.
    bool cbUncrypted = false;
};

// Config, FUncrypted (cbUncrypted of the build in progress) and FPacket are the common
// base's.
class TLoaderBCore : public TLoaderCoreBase {
public:
    explicit TLoaderBCore(TRijndael& aes);

    // The body size of a packet that carries a full page, in whole cipher blocks.
    int32_t FPacketSize = 0;

    // Sets FPacketSize to (PageSize + 11) rounded up to 16 and resizes FPacket to FPacketSize + 4
    // bytes, keeping the bytes it had. EIntOverflow past the 32-bit range, ERangeError for a page
    // size so negative that the length falls below zero.
    void PreparePacketBuffer(int32_t PageSize);

    // Reads Intel HEX lines into image, as ReadHexImage (HexImage.h) does.
    void LoadHexImage(const TStringList& lines, TMemoryStream& image, uint32_t& lowest, uint32_t& highest,
                      const std::string& fileName = std::string());
    // The same over the lines of a file as they are read.
    void LoadHexImage(TFileLineReader& lines, TMemoryStream& image, uint32_t& lowest, uint32_t& highest);

    // Replaces Data by the record: command, Address's low 24 bits and Count's low 16 bits
    // big-endian, and for commands 3, 5 and 8 the first Count bytes Data held. Those three
    // raise ERangeError, Data unchanged, for a Count of 0 or more than Data holds.
    void BuildCommand(uint8_t Command, int32_t Address, int32_t Count, T_my_array_of_bytes& Data);

    // Frames Record in FPacket and writes the packet at Stream's position: count B + 2,
    // signature, record, zero byte, then (when the configuration gives a key and FUncrypted
    // is false) zero padding to whole blocks and AES-CBC on the running chain, then the
    // CRC-16 of the body as sent. ERangeError, nothing written, for an empty record or one
    // that does not fit FPacket.
    void WritePacket(const T_my_array_of_bytes& Record, TMemoryStream& Stream);

    // Reads the configuration (keying `aes` once, when it gives a key), loads the image from
    // the file as it reads it and appends the whole programming stream to stream (handed in
    // empty, with or without room from an earlier stream), its room reserved once. Refuses a page size whose commands
    // or full packets would not fit their fields before it reads the image. Failures leave as exceptions; those it can
    // meet all come before the first packet is written.
    void BuildProgramStream(const TLoaderBOptions& options, TMemoryStream& stream);

private:
    // Bytes of the packet that carries a record of recordLength bytes.
    int64_t PacketLength(size_t recordLength) const;

    // The image of the last build. Its room is kept for the next, so that a later build of an
    // image of like size takes no fresh memory, which the system would first have to clear.
    TMemoryStream FImage;
};
