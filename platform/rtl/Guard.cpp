/*
 * Runs handlers and passes the text of what they throw to ShowError, except for EAbort, which ends
 * quietly.
 */
#include "rtl/Guard.h"

#include <exception>

#include "rtl/Dialogs.h"
#include "rtl/SysUtils.h"

namespace rtl {

void HandleCurrentException()
{
    // Rethrowing recovers the exception's type. EAbort must be caught before its base class
    // Exception.
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (...) {
        ShowError("Unknown exception");
    }
}

bool RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}

} // namespace rtl
