// Systems other than Linux and Windows: the component uses only what Qt offers.
#include "comm/ComPortNative.h"

namespace native {

bool ApplySettings(QSerialPort&, const TSettings&, const std::function<void(const std::string&)>&) { return false; }

std::optional<std::string> HangUpReason(QSerialPort&) { return std::nullopt; }

std::optional<TLineSample> SampleLines(QSerialPort&) { return std::nullopt; }

} // namespace native
