#pragma once
// A file name, to the system, is a string of bytes: most often UTF-8, but not always (a name
// from an old disk, a hand-edited settings file). These turn such bytes into a QString and
// back without loss: UTF-8 is decoded, and each byte that is no part of a valid UTF-8
// sequence stands as the lone code unit U+DC80..U+DCFF, which no decoded text holds.

#include <QString>

#include <string>
#include <string_view>

namespace forms {

QString FileNameFromBytes(std::string_view bytes);
// The bytes FileNameFromBytes took; any other lone surrogate becomes U+FFFD.
std::string FileNameBytes(const QString& fileName);

} // namespace forms
