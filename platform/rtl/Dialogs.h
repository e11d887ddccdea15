#pragma once
// Message boxes as the Qt-free code sees them. The forms layer installs the real boxes;
// tests install a recorder that answers them.

#include <functional>
#include <string>

namespace rtl {

enum class MessageKind { Plain, Error };

using MessageHandler = std::function<void(MessageKind, const std::string&)>;

// Installs a handler and returns the one it replaces.
MessageHandler SetMessageHandler(MessageHandler handler);

// Plain box with an OK button; returns when it has been closed.
void ShowMessage(const std::string& text);
// Error box with an OK button.
void ShowError(const std::string& text);

} // namespace rtl
