// The file-name edit: its name is its whole text, and the settings file keeps that text.

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "forms/Application.h"
#include "forms/DialogRecorder.h"
#include "forms/FileNames.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"
#include "rtl/IniFiles.h"

namespace {

TEST(FilenameEdit, FileNameIsTheWholeTextLessQuotesThatWrapIt)
{
    // One pair of quotes is taken off, and only when they are the first and the last character of
    // the text. Three quotes therefore leave one, a lone quote stays because it cannot be both
    // ends, and "a b" "c d" loses just the outer two. Blanks outside the quotes belong to the name
    // and so keep the quotes in it.
    const struct {
        const char* Text;
        const char* FileName;
    } cases[] = {
        {"", ""},
        {"plain.cap", "plain.cap"},
        {"my session.cap", "my session.cap"},
        {" lead and trail ", " lead and trail "},
        {"\"/data/my session.cap\"", "/data/my session.cap"},
        {"  \"/data/my session.cap\" ", "  \"/data/my session.cap\" "},
        {"\"\"", ""},
        {"\"", "\""},
        {"\"\"\"", "\""},
        {"\"a b\" \"c d\"", "a b\" \"c d"},
        {"\"a b\" more", "\"a b\" more"},
        {"x\"", "x\""},
    };
    TFilenameEdit edit;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        edit.SetText(QString::fromUtf8(c.Text));
        EXPECT_EQ(edit.FileName().toStdString(), c.FileName);
        // Whatever a name holds, showing it gives it back.
        edit.SetFileName(QString::fromUtf8(c.FileName));
        EXPECT_EQ(edit.FileName().toStdString(), c.FileName);
    }
}

TEST(FilenameEdit, ACancelledBrowseHandsOnTheNameWithoutItsQuotes)
{
    forms::TDialogRecorder dialogs;
    TFilenameEdit edit;
    QString seen;
    edit.OnAfterDialog = [&](QString& name, bool&) { seen = name; };
    edit.SetText(QStringLiteral("\"/data/my session.cap\""));
    // An empty optional is the recorder's answer for a cancelled dialog. The hook still runs after
    // it, and the edit keeps its text with the quotes.
    dialogs.FileAnswers.push_back(std::nullopt);
    edit.Browse();
    EXPECT_EQ(seen, "/data/my session.cap");
    EXPECT_EQ(edit.Text(), "\"/data/my session.cap\"");
    // The dialog opens on the name, not on the quoted text.
    ASSERT_EQ(dialogs.FileRequests.size(), 1u);
    EXPECT_EQ(dialogs.FileRequests[0].FileName, "/data/my session.cap");
}

TEST(FileNameBytes, AnyBytesComeBackAndUtf8IsReadAsText)
{
    // Valid UTF-8 is decoded as usual. Each byte that is not part of a valid sequence becomes one
    // lone low surrogate, 0xDC00 plus the byte, so 0xE9 turns into U+DCE9 and can be turned back.
    const struct {
        const char* Name;
        std::string Bytes;
        std::u16string Text;
    } cases[] = {
        {"ascii with a blank", "fw backup.bin", u"fw backup.bin"},
        {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"four bytes whose low surrogate looks like an escape", "\xF0\x9F\x92\x80\x80", u"\U0001F480\xDC80"},
        {"a Latin-1 byte", "caf\xE9.bin", u"caf\xDCE9.bin"},
        {"overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"cut short", "a\xE2\x82", u"a\xDCE2\xDC82"},
        {"a lead byte before ascii", "\xC3(", u"\xDCC3("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString text = QString::fromStdU16String(c.Text);
        EXPECT_EQ(forms::FileNameFromBytes(c.Bytes), text);
        // A low surrogate is an escape only when no high one precedes it. U+1F480 is D83D DC80 in
        // UTF-16, and the stray byte 0x80 after it is DC80 as well: the first belongs to the
        // character, the second stands for the byte.
        EXPECT_EQ(forms::FileNameBytes(text), c.Bytes);
    }
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 0; n < 20000; ++n) {
        // Lengths run from 0 to 5, which covers the empty name and a four-byte sequence with a
        // neighbour.
        std::string bytes(random() % 6, '\0');
        // About three bytes in four are 0x80 or above, so broken and whole sequences come up
        // often.
        for (char& b : bytes)
            b = static_cast<char>(random() % 2 ? 0x80 + random() % 0x80 : random() % 0x100);
        ASSERT_EQ(forms::FileNameBytes(forms::FileNameFromBytes(bytes)), bytes) << testing::PrintToString(bytes);
    }
    // Lone surrogates that stand for no byte, as Qt writes them.
    EXPECT_EQ(forms::FileNameBytes(QString(QChar(0xDC10)) + QChar(0xD800)), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A form with one edit, kept in a settings file of the test's own.
class StoredEditTest : public ::testing::Test {
protected:
    struct TForm {
        explicit TForm(const QString& iniFile)
        {
            form.setObjectName(QStringLiteral("frmEdit"));
            // The form is the parent of the edit and the storage and deletes both. The object name
            // matters, because the stored property is looked up as fedOutput.Text.
            edit = new TFilenameEdit(&form);
            edit->setObjectName(QStringLiteral("fedOutput"));
            storage = new TFormStorage(&form);
            storage->StoredProps = QStringList{QStringLiteral("fedOutput.Text")};
            storage->SetIniFileName(iniFile);
        }
        QWidget form;
        TFilenameEdit* edit;
        TFormStorage* storage;
    };

    // Must stay above iniFile, whose initialiser uses it.
    QTemporaryDir dir;
    QString iniFile = dir.filePath(QStringLiteral("edit.ini"));
};

TEST_F(StoredEditTest, TheSettingsFileHoldsTheTextAsTypedAndItComesBack)
{
    const QString existing = dir.filePath(QStringLiteral("with blank.bin"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = dir.filePath(QStringLiteral("new out.bin"));
    const struct {
        const char* Name;
        QString Text;
        QString FileName;
    } cases[] = {
        {"shown quoted", '"' + missing + '"', missing},
        {"an existing file", existing, existing},
        {"a new file with a blank", missing, missing},
        {"no blank", dir.filePath(QStringLiteral("out.bin")), dir.filePath(QStringLiteral("out.bin"))},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            // The block destroys the first form, so the second can know the text only from the
            // file.
            TForm first(iniFile);
            first.form.show();
            // Set after the form is shown, because showing loads the stored text and would replace
            // it.
            first.edit->SetText(c.Text);
            first.form.close();
        }
        TIniFile ini;
        ini.LoadFromFile(iniFile.toStdString());
        std::string stored;
        // This storage was given no section name, so it uses the class name of its form.
        ASSERT_TRUE(ini.ReadString("QWidget", "fedOutput.Text", stored));
        EXPECT_EQ(QString::fromStdString(stored), c.Text);
        TForm second(iniFile);
        second.form.show();
        EXPECT_EQ(second.edit->Text(), c.Text);
        EXPECT_EQ(second.edit->FileName(), c.FileName);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform when the application object is built, so this has to come first. The
    // offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
