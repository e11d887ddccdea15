#pragma once

#include "tools/devsim/StreamFormat.h"

namespace devsim {

// OstremA's record: body byte 4 command, 5-6 address and 7-8 length (big-endian), for command 3
// the data from byte 9 on, then one zero byte; padding to the end of the body.
class FormatA : public StreamFormat {
public:
    static constexpr int kPreparePage = 2;
    static constexpr int kWriteData = 3;
    static constexpr int kProgram = 4;
    static constexpr int kEndOfImage = 5;
    static constexpr int kFinish = 7;

    std::optional<CommandRecord> Decode(const std::vector<std::uint8_t>& body) const override;
    ApplyResult Apply(const CommandRecord& record, FlashModel& flash, int pageSize) override;
    std::size_t DefaultFlashSize() const override { return FlashModel::kSize; }
};

} // namespace devsim
