#pragma once
// Checked 32-bit integer arithmetic: the loaders run with overflow and range checking on,
// so a value that does not fit raises instead of wrapping.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "rtl/SysUtils.h"

namespace rtl {

inline int32_t CheckedResult(int64_t value)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw EIntOverflow();
    return static_cast<int32_t>(value);
}

inline int32_t Add(int32_t a, int32_t b) { return CheckedResult(int64_t{a} + b); }
inline int32_t Sub(int32_t a, int32_t b) { return CheckedResult(int64_t{a} - b); }
inline int32_t Mul(int32_t a, int32_t b) { return CheckedResult(int64_t{a} * b); }

// Integer division truncating toward zero.
inline int32_t Div(int32_t a, int32_t b)
{
    if (b == 0)
        throw EDivByZero();
    return CheckedResult(int64_t{a} / b);
}

inline int32_t Mod(int32_t a, int32_t b)
{
    if (b == 0)
        throw EDivByZero();
    return static_cast<int32_t>(int64_t{a} % b);
}

template <class T>
T RangeChecked(int64_t value)
{
    if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        value > static_cast<int64_t>(std::numeric_limits<T>::max()))
        throw ERangeError();
    return static_cast<T>(value);
}

inline uint8_t ToByte(int64_t value) { return RangeChecked<uint8_t>(value); }
inline uint16_t ToWord(int64_t value) { return RangeChecked<uint16_t>(value); }

inline void CheckIndex(int64_t index, size_t size)
{
    if (index < 0 || static_cast<uint64_t>(index) >= size)
        throw ERangeError();
}

} // namespace rtl
