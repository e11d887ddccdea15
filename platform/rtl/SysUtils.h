#pragma once
// Exceptions with the run-time's fixed texts, and the text helpers the loaders rely on.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    const std::string& Message() const { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// The silent abort: ends a handler without showing anything.
class EAbort : public Exception {
public:
    EAbort();
};
[[noreturn]] void Abort();

class EConvertError : public Exception {
public:
    using Exception::Exception;
    static EConvertError InvalidInteger(const std::string& text);
};

class ERangeError : public Exception {
public:
    ERangeError();
    // For a text that says where, after the run-time's own.
    using Exception::Exception;
};

class EIntOverflow : public Exception {
public:
    EIntOverflow();
};

class EDivByZero : public Exception {
public:
    EDivByZero();
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public EStreamError {
public:
    EFOpenError(const std::string& fileName, const std::string& reason);
};

class EFCreateError : public EStreamError {
public:
    EFCreateError(const std::string& fileName, const std::string& reason);
};

// Strict conversion: leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits after "$", "x" or "0x". Raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
// The same syntax without raising: false when the text is no 32-bit integer.
bool TryStrToInt(const std::string& text, int32_t& value);

// The value of a hexadecimal digit, of either case; -1 for any other character.
constexpr int HexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0'
        : c >= 'A' && c <= 'F'  ? c - 'A' + 10
        : c >= 'a' && c <= 'f'  ? c - 'a' + 10
                                : -1;
}

std::string IntToStr(int64_t value);
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string UpperCase(std::string text);
// Whether two texts are the same when ASCII letters are compared without regard to case.
inline bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}
// Extension with its dot ("" when the last path component has none).
std::string ExtractFileExt(const std::string& fileName);
// The system's text for an errno value.
std::string SystemErrorText(int errorNumber);
