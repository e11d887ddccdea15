#pragma once
// What the window test programs of both loaders use: files in a test's folder, and the main
// that runs them offscreen (WindowTestMain.cpp).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace windowtest {

// Fails the test when the file cannot be written.
void WriteFile(const QString& path, const QByteArray& bytes);
inline void WriteFile(const QString& path, const std::string& text)
{
    WriteFile(path, QByteArray::fromStdString(text));
}
inline void WriteFile(const QString& path, const char* text) { WriteFile(path, QByteArray(text)); }
inline void WriteFile(const QString& path, const std::vector<uint8_t>& bytes)
{
    WriteFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
}
// "<missing>" when the file cannot be read.
QByteArray ReadFile(const QString& path);
QByteArray AsBytes(const std::vector<uint8_t>& bytes);

} // namespace windowtest

// A failed expectation shows a text as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
