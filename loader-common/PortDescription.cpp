#include "loader-common/PortDescription.h"

#include "comm/ComPort.h"

namespace {

const char* ParityLetter(TParity parity)
{
    switch (parity) {
    case pNone: return "N";
    case pOdd: return "O";
    case pEven: return "E";
    case pMark: return "M";
    case pSpace: return "S";
    }
    return "?";
}

} // namespace

void PortDescription(const TComPort& Port, std::string& Text)
{
    Text = "Com" + std::to_string(Port.ComNumber()) + ' ' + std::to_string(Port.Baud()) + ' ' +
        std::to_string(Port.DataBits()) + ' ' + ParityLetter(Port.Parity()) + ' ' + std::to_string(Port.StopBits()) +
        (Port.Open() ? ". Port open" : ". Port close");
}
