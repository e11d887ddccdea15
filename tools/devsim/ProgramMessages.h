#pragma once

#include <string>

namespace devsim {

// A command-line program shows the run-time's messages, and so the text of every exception that
// rtl::HandleCurrentException handles, as one line "program: text" on stderr.
void ShowMessagesOnStderr(const std::string& program);

} // namespace devsim
