#include "tools/devsim/FormatA.h"

namespace devsim {

TFormatA::TFormatA() : TStreamFormat(2) {}

bool TFormatA::IsCommand(int command) const
{
    return command == PreparePageCommand || command == WriteDataCommand || command == ProgramCommand ||
        command == EndOfImageCommand || command == FinishCommand;
}

// Only the zero byte: the padding after it is not checked.
bool TFormatA::IsSoundEnd(const std::vector<std::uint8_t>& body, std::size_t zeroAt) const { return body[zeroAt] == 0; }

std::optional<std::uint8_t> TFormatA::Execute(const TCommandRecord& record, TFlashModel& flash, int pageSize)
{
    const auto page = static_cast<std::uint32_t>(pageSize);
    switch (record.Command) {
    case PreparePageCommand:
        if (!flash.PreparePage(record.Address / page * page, page))
            return AnswerInvalidArea;
        break;
    case WriteDataCommand:
        if (!flash.FillWriteBuffer(record.Address, record.Data.data(), static_cast<std::uint32_t>(record.Data.size())))
            return AnswerInvalidArea;
        break;
    case ProgramCommand:
        if (!flash.Program(record.Address, record.Length, page))
            return AnswerInvalidArea;
        break;
    default: // the end of the image asks nothing of the device
        break;
    }
    return std::nullopt;
}

} // namespace devsim
