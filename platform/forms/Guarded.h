#pragma once
// Connections whose handler runs through the default exception handling, so that no
// exception crosses a Qt frame.

#include <QObject>

#include <type_traits>
#include <utility>

#include "rtl/Guard.h"

namespace forms {
namespace detail {

template <class Handler, class... Args>
void InvokeHandler(const Handler& handler, Args&... args)
{
    if constexpr (std::is_invocable_v<const Handler&, Args&...>)
        handler(args...);
    else
        handler();
}

} // namespace detail

// The handler may take the signal's arguments or none of them.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection Connect(Sender* sender, Signal signal, const QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler = std::move(handler)](auto&&... args) {
        rtl::RunGuarded([&] { detail::InvokeHandler(handler, args...); });
    });
}

} // namespace forms
