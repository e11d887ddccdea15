// The file-name edit: its name is its whole text, and the settings file keeps that text.

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "forms/Application.h"
#include "forms/DialogRecorder.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"
#include "rtl/IniFiles.h"

namespace {

TEST(FilenameEdit, FileNameIsTheWholeTextLessQuotesThatWrapIt)
{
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
    dialogs.FileAnswers.push_back(std::nullopt);
    edit.Browse();
    EXPECT_EQ(seen, "/data/my session.cap");
    EXPECT_EQ(edit.Text(), "\"/data/my session.cap\"");
    // The dialog opens on the name, not on the quoted text.
    ASSERT_EQ(dialogs.FileRequests.size(), 1u);
    EXPECT_EQ(dialogs.FileRequests[0].FileName, "/data/my session.cap");
}

// A form with one edit, kept in a settings file of the test's own.
class StoredEditTest : public ::testing::Test {
protected:
    struct TForm {
        explicit TForm(const QString& iniFile)
        {
            form.setObjectName(QStringLiteral("frmEdit"));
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
            TForm first(iniFile);
            first.form.show();
            first.edit->SetText(c.Text);
            first.form.close();
        }
        TIniFile ini;
        ini.LoadFromFile(iniFile.toStdString());
        std::string stored;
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
