#include "tools/devsim/ProgramMessages.h"

#include <cstdio>

#include "rtl/Dialogs.h"

namespace devsim {

void ShowMessagesOnStderr(const std::string& program)
{
    rtl::SetMessageHandler([program](rtl::MessageKind, const std::string& text) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
    });
}

} // namespace devsim
