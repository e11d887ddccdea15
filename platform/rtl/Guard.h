#pragma once
// The application's default exception handling, reachable without Qt: every event handler
// runs through RunGuarded, so no exception leaves it. The silent abort shows nothing; any
// other exception shows its text in an error box.

#include <functional>

namespace rtl {

// Shows the exception being handled; call it only inside a catch block.
void HandleCurrentException();

// Runs the handler; an exception it raises is handled as above. Returns false when one was.
bool RunGuarded(const std::function<void()>& handler);

} // namespace rtl
