/*
 * Routes plain and error messages to one replaceable handler, which writes to standard error until
 * another is installed.
 */
#include "rtl/Dialogs.h"

#include <cstdio>
#include <utility>

namespace rtl {
namespace {

void WriteToStandardError(MessageKind kind, const std::string& text)
{
    std::fprintf(stderr, "%s%s\n", kind == MessageKind::Error ? "Error: " : "", text.c_str());
}

MessageHandler& CurrentHandler()
{
    static MessageHandler handler = WriteToStandardError;
    return handler;
}

} // namespace

MessageHandler SetMessageHandler(MessageHandler handler)
{
    MessageHandler previous = std::move(CurrentHandler());
    // An empty handler brings back the standard-error one, so the Show functions have something to
    // call. The move above must be followed by this assignment.
    CurrentHandler() = handler ? std::move(handler) : MessageHandler(WriteToStandardError);
    return previous;
}

void ShowMessage(const std::string& text) { CurrentHandler()(MessageKind::Plain, text); }
void ShowError(const std::string& text) { CurrentHandler()(MessageKind::Error, text); }

} // namespace rtl
