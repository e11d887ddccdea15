#pragma once
// The names that the tests of the loaders' windows, loads and exchange share: the message
// boxes a test expects, the stream's bytes, the device's acknowledgement.

#include <cstdint>
#include <vector>

#include "HexBytes.h"
#include "forms/DialogRecorder.h"

namespace loadertest {

using forms::TDialogRecorder;
using testsupport::Bytes;
using testsupport::Join;
using testsupport::Packet;
using Kind = rtl::MessageKind;
using Messages = std::vector<TDialogRecorder::TMessage>;

// The answer of the simulated device to a good packet; any byte that is no error code
// acknowledges.
constexpr uint8_t Ack = 0x06;

} // namespace loadertest
