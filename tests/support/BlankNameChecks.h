#pragma once
// What both windows' tests check of file names that hold a blank: such a name names that
// file, also when the part before the blank names another one.

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "forms/DialogRecorder.h"
#include "forms/FilenameEdit.h"
#include "rtl/SysUtils.h"

namespace windowtest {

// An output "dir/fw backup.bin" below folder, typed as it is or in quotes, beside a file
// "dir/fw" or not. generate(text) puts the text into the output edit and builds; the stream
// must reach the whole name, and "dir/fw" must stay as it was.
inline void CheckAnOutputNameWithABlank(const QString& folder, const QByteArray& stream,
                                        const std::function<void(const QString& text)>& generate)
{
    ASSERT_TRUE(QDir(folder).mkdir("dir"));
    const QString output = QDir(folder).filePath("dir/fw backup.bin");
    const QString firstWord = QDir(folder).filePath("dir/fw");
    const struct {
        const char* name;
        QString text;
        bool firstWordExists;
    } cases[] = {
        {"as typed", output, false},
        {"as typed, beside a file named by its first word", output, true},
        {"in quotes", '"' + output + '"', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(output);
        QFile::remove(firstWord);
        if (c.firstWordExists)
            WriteFile(firstWord, "another file");
        generate(c.text);
        EXPECT_EQ(ReadFile(output), stream);
        EXPECT_EQ(ReadFile(firstWord), c.firstWordExists ? QByteArray("another file") : QByteArray("<missing>"));
    }
}

// The configuration and then the image named "device copy.cfg" and "image copy.hex" below
// folder, which do not exist, while "device" and "image" hold the edits' files. generate()
// builds and gives the boxes it showed: one error that names the whole name; the output
// file stays missing.
inline void CheckAMissingInputWithABlank(const QString& folder, TFilenameEdit* configuration, TFilenameEdit* image,
                                         const QString& output,
                                         const std::function<std::vector<forms::TDialogRecorder::TMessage>()>& generate)
{
    const QDir dir(folder);
    WriteFile(dir.filePath("device"), ReadFile(configuration->FileName()));
    WriteFile(dir.filePath("image"), ReadFile(image->FileName()));
    const struct {
        TFilenameEdit* edit;
        QString text;
    } cases[] = {
        {configuration, dir.filePath("device copy.cfg")},
        {image, dir.filePath("image copy.hex")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString before = c.edit->Text();
        c.edit->SetText(c.text);
        const std::string expected = EFOpenError(c.text.toStdString(), SystemErrorText(ENOENT)).Message();
        EXPECT_EQ(generate(), std::vector<forms::TDialogRecorder::TMessage>({{rtl::MessageKind::Error, expected, {}}}));
        EXPECT_EQ(ReadFile(output), QByteArray("<missing>"));
        c.edit->SetText(before);
    }
}

} // namespace windowtest
