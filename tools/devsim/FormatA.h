#pragma once

#include "tools/devsim/StreamFormat.h"

namespace devsim {

// OstremA's record: body byte 4 command, 5-6 address and 7-8 length (big-endian), for command 3
// the data from byte 9 on, then one zero byte; padding to the end of the body.
class TFormatA : public TStreamFormat {
public:
    static constexpr int EndOfImageCommand = 5;

    TFormatA();

    std::size_t DefaultFlashSize() const override { return TFlashModel::DefaultSize; }

private:
    bool IsCommand(int command) const override;
    bool IsSoundEnd(const std::vector<std::uint8_t>& body, std::size_t zeroAt) const override;
    std::optional<std::uint8_t> Execute(const TCommandRecord& record, TFlashModel& flash, int pageSize) override;
};

} // namespace devsim
