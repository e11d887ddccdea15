#pragma once

#include "tools/devsim/StreamFormat.h"

namespace devsim {

// OstremA's record: body byte 4 command, 5-6 address and 7-8 length (big-endian), for command 3
// the data from byte 9 on, then one zero byte; padding to the end of the body.
class TFormatA : public TStreamFormat {
public:
    static constexpr int PreparePageCommand = 2;
    static constexpr int WriteDataCommand = 3;
    static constexpr int ProgramCommand = 4;
    static constexpr int EndOfImageCommand = 5;
    static constexpr int FinishCommand = 7;

    std::optional<TCommandRecord> Decode(const std::vector<std::uint8_t>& body) const override;
    TApplyResult Apply(const TCommandRecord& record, TFlashModel& flash, int pageSize) override;
    std::size_t DefaultFlashSize() const override { return TFlashModel::DefaultSize; }
};

} // namespace devsim
