#include "rtl/SysUtils.h"

#include <cctype>
#include <cstring>
#include <utility>

Exception::Exception(std::string message) : FMessage(std::move(message)) {}

EAbort::EAbort() : Exception("Operation aborted") {}

void Abort() { throw EAbort(); }

EConvertError EConvertError::InvalidInteger(const std::string& text)
{
    return EConvertError("'" + text + "' is not a valid integer value");
}

ERangeError::ERangeError() : Exception("Range check error") {}
EIntOverflow::EIntOverflow() : Exception("Integer overflow") {}
EDivByZero::EDivByZero() : Exception("Division by zero") {}

EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
    : EStreamError("Cannot open file \"" + fileName + "\". " + reason)
{}

EFCreateError::EFCreateError(const std::string& fileName, const std::string& reason)
    : EStreamError("Cannot create file \"" + fileName + "\". " + reason)
{}

namespace {

int DigitValue(char c, int base)
{
    const int v = HexDigit(c);
    return v < base ? v : -1;
}

bool ParseInteger(const std::string& text, int32_t& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A blank text, a lone sign or a bare prefix such as "$" or "0x" has no digits and fails.
    if (i >= text.size())
        return false;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int d = DigitValue(text[i], base);
        if (d < 0)
            return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Checked after each digit, so the next multiplication, by 16 at most, cannot overflow 64
        // bits however long the text is.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    if (base == 16) {
        // Hexadecimal covers the full 32 bits; the value wraps into the signed range.
        uint32_t bits = static_cast<uint32_t>(magnitude);
        // Unsigned negation wraps: "-$1" becomes 0xFFFFFFFF and is stored as -1, just like
        // "$FFFFFFFF".
        if (negative)
            bits = 0u - bits;
        value = static_cast<int32_t>(bits);
        return true;
    }
    // The negative side reaches one further: "-2147483648" passes, "2147483648" fails.
    if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull)
        return false;
    int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    value = static_cast<int32_t>(v);
    return true;
}

} // namespace

int32_t StrToInt(const std::string& text)
{
    int32_t value = 0;
    if (!ParseInteger(text, value))
        throw EConvertError::InvalidInteger(text);
    return value;
}

bool TryStrToInt(const std::string& text, int32_t& value)
{
    // The caller's value keeps its old content when parsing fails.
    int32_t parsed = 0;
    if (!ParseInteger(text, parsed))
        return false;
    value = parsed;
    return true;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = UpperAscii(c);
    return text;
}

std::string ExtractFileExt(const std::string& fileName)
{
    size_t dot = fileName.find_last_of('.');
    size_t sep = fileName.find_last_of("/\\:");
    // A dot before the last separator belongs to a directory: "dir.d/file" gives "", while
    // "a.tar.gz" gives ".gz".
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return std::string();
    return fileName.substr(dot);
}

std::string SystemErrorText(int errorNumber) { return std::strerror(errorNumber); }
