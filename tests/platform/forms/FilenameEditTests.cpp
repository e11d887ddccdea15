// The file-name edit gives every reader the name without the quotes it is shown with.

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "forms/Application.h"
#include "forms/DialogRecorder.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"

namespace {

TEST(FilenameEdit, UnquotedTextDropsOnlyQuotesThatEncloseTheWholeText)
{
    const struct {
        const char* Text;
        const char* Unquoted;
    } cases[] = {
        {"", ""},
        {"plain.cap", "plain.cap"},
        {"my session.cap", "my session.cap"},
        {"\"/data/my session.cap\"", "/data/my session.cap"},
        {"  \"/data/my session.cap\" ", "/data/my session.cap"},
        {"\"\"", ""},
        {"\"", "\""},
        {"\"a b\" \"c d\"", "\"a b\" \"c d\""},
        {"\"a b\" more", "\"a b\" more"},
    };
    TFilenameEdit edit;
    for (const auto& c : cases) {
        edit.SetText(QString::fromUtf8(c.Text));
        EXPECT_EQ(edit.UnquotedText().toStdString(), c.Unquoted) << c.Text;
    }
}

TEST(FilenameEdit, ACancelledBrowseHandsOnTheNameWithoutItsQuotes)
{
    forms::TDialogRecorder dialogs;
    TFilenameEdit edit;
    QString seen;
    edit.OnAfterDialog = [&](QString& name, bool&) { seen = name; };
    dialogs.FileAnswers.push_back(QStringLiteral("/data/my session.cap"));
    edit.Browse();
    ASSERT_EQ(edit.Text(), "\"/data/my session.cap\"");
    dialogs.FileAnswers.push_back(std::nullopt);
    edit.Browse();
    EXPECT_EQ(seen, "/data/my session.cap");
    EXPECT_EQ(edit.FileName(), "/data/my session.cap");
    // The dialog opens on the name, not on the quoted text.
    ASSERT_EQ(dialogs.FileRequests.size(), 2u);
    EXPECT_EQ(dialogs.FileRequests[1].FileName, "/data/my session.cap");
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

TEST_F(StoredEditTest, TheSettingsFileHoldsThePlainNameAndItComesBackAsTheSameFileName)
{
    const QString existing = dir.filePath(QStringLiteral("with blank.bin"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = dir.filePath(QStringLiteral("new out.bin"));
    const struct {
        const char* Name;
        QString Text;
        QString Stored;
    } cases[] = {
        {"shown quoted", '"' + missing + '"', missing},
        {"an existing file, unquoted", existing, existing},
        {"a new file, unquoted, cut at its blank", missing, dir.filePath(QStringLiteral("new"))},
        {"no blank", dir.filePath(QStringLiteral("out.bin")), dir.filePath(QStringLiteral("out.bin"))},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QString fileName;
        {
            TForm first(iniFile);
            first.form.show();
            first.edit->SetText(c.Text);
            fileName = first.edit->FileName();
            first.form.close();
        }
        EXPECT_EQ(QSettings(iniFile, QSettings::IniFormat).value(QStringLiteral("QWidget/fedOutput.Text")).toString(),
                  c.Stored);
        TForm second(iniFile);
        second.form.show();
        EXPECT_EQ(second.edit->FileName(), fileName);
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
