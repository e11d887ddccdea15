#pragma once
// Reads OstremB's packets back on its own: the record of a plain body, and whole streams as
// command lists and as the flash they program.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "CoreTestSupport.h"

namespace streamb {

using coretest::Bytes;
using testsupport::Join;
using testsupport::ToHex;

// One command of a stream: its code, address and count, shown as "3 ($70, 16)".
struct Cmd {
    int command;
    uint32_t address;
    int count;
    bool operator==(const Cmd& o) const { return command == o.command && address == o.address && count == o.count; }
};

inline std::ostream& operator<<(std::ostream& os, const Cmd& c)
{
    return os << c.command << " ($" << std::hex << c.address << std::dec << ", " << c.count << ")";
}

struct RecordB {
    Bytes signature;
    Cmd cmd{0, 0, 0};
    Bytes payload;
    // The bytes after the record: the zero byte and the padding.
    Bytes tail;
};

inline RecordB ReadRecordB(const Bytes& body)
{
    RecordB r;
    if (body.size() < 10) {
        ADD_FAILURE() << "body of " << body.size() << " bytes holds no record";
        return r;
    }
    r.signature.assign(body.begin(), body.begin() + 4);
    r.cmd.command = body[4];
    r.cmd.address = static_cast<uint32_t>(body[5] << 16 | body[6] << 8 | body[7]);
    r.cmd.count = body[8] << 8 | body[9];
    const bool payload = r.cmd.command == 3 || r.cmd.command == 5 || r.cmd.command == 8;
    const size_t end = 10 + (payload ? static_cast<size_t>(r.cmd.count) : 0);
    if (end > body.size()) {
        ADD_FAILURE() << "payload runs past the body";
        return r;
    }
    r.payload.assign(body.begin() + 10, body.begin() + static_cast<std::ptrdiff_t>(end));
    r.tail.assign(body.begin() + static_cast<std::ptrdiff_t>(end), body.end());
    return r;
}

// The bodies of a stream, each CRC checked.
inline std::vector<Bytes> Bodies(const Bytes& stream)
{
    std::vector<Bytes> bodies;
    for (const coretest::RawPacket& p : coretest::SplitStream(stream)) {
        EXPECT_TRUE(p.crcOk);
        bodies.push_back(p.body);
    }
    return bodies;
}

inline std::vector<RecordB> Records(const std::vector<Bytes>& plainBodies)
{
    std::vector<RecordB> records;
    for (const Bytes& body : plainBodies)
        records.push_back(ReadRecordB(body));
    return records;
}

inline std::vector<Cmd> Commands(const std::vector<RecordB>& records)
{
    std::vector<Cmd> cmds;
    for (const RecordB& r : records)
        cmds.push_back(r.cmd);
    return cmds;
}

} // namespace streamb
