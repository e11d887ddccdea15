// The form storage on the components the programs store: the port, check boxes, file-name
// edits and the terminal, with settings files as users edit them.

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "RtlTestSupport.h"
#include "comm/ComPort.h"
#include "comm/PortMap.h"
#include "comm/terminal/TerminalControl.h"
#include "forms/DialogRecorder.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"

// A failed expectation shows a rectangle as its place and size.
static void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so it shows up as a failed comparison in the test.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The components both main windows and the terminal keep, under their own names.
class TStoredForm : public QWidget {
public:
    TStoredForm()
    {
        // The port is not named here, yet the stored properties and a lookup in a later test count
        // on finding it as ComPort1.
        Port = new TComPort(this);
        // This is the value in force before loading, and the one a refused Baud entry must leave
        // in place.
        Port->SetBaud(57600);
        for (const char* name : {"cbErase", "cbLBLEN", "cbUncrypted"})
            (new QCheckBox(this))->setObjectName(name);
        for (const char* name : {"fedConfiguration", "fedOutput", "fedProgramm"})
            (new TFilenameEdit(this))->setObjectName(name);
        Terminal = new TTerminalControl(this);
        Terminal->setObjectName("TerminalControl1");
        Storage = new TFormStorage(this);
        // The section is given by name because the settings files in these tests use TfrmMain,
        // which is not the name of this class.
        Storage->SetIniSection("TfrmMain");
        Storage->StoredProps = {"ComPort1.Baud",        "ComPort1.ComNumber",       "ComPort1.DataBits",
                                "ComPort1.DTR",         "ComPort1.Parity",          "ComPort1.RTS",
                                "ComPort1.StopBits",    "cbErase.Checked",          "cbLBLEN.Checked",
                                "cbUncrypted.Checked",  "fedConfiguration.Text",    "fedOutput.Text",
                                "fedProgramm.Text",     "TerminalControl1.Capture", "TerminalControl1.CaptureFile",
                                "TerminalControl1.Font"};
    }
    // Plain pointers, as the form is the parent of all three objects and deletes them.
    TComPort* Port;
    TTerminalControl* Terminal;
    TFormStorage* Storage;
};

class FormStorageFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini = dir.filePath("prog.ini");
};

TEST_F(FormStorageFile, SavingKeepsWhatTheUserWrote)
{
    // Kept in one variable because the same bytes must head both the file written and the file
    // expected: saving the form must not touch a section that is not its own.
    const QByteArray comPorts = "; Settings of the bench PC\n"
                                "[ComPorts]\n"
                                "; the FTDI cable on the left\n"
                                "COM5=/dev/ttyUSB3 ; spare: /dev/ttyUSB4\n"
                                "# COM6=/dev/ttyACM0\n"
                                "com7 = \"/dev/ttyACM1\"\n"
                                "\n";
    WriteFile(ini,
              comPorts +
                  "[TfrmMain]\n"
                  "Left=40\nTop=50\nWidth=320\nHeight=200\n"
                  "; 5 is the adapter above\n"
                  "ComPort1.ComNumber=5\n"
                  "comport1.baud = 9600   ; the bootloader's speed\n"
                  "Unknown=kept\n"
                  "\n"
                  "; the dialogs keep their own file\n");
    {
        TStoredForm form;
        form.Storage->SetIniFileName(ini);
        // Cut down to three properties to keep the expected file short. Two of them are in the
        // file already, and DataBits is not, so it has to be added.
        form.Storage->StoredProps = {"ComPort1.Baud", "ComPort1.ComNumber", "ComPort1.DataBits"};
        form.show();
        EXPECT_EQ(form.Port->Baud(), 9600);
        EXPECT_EQ(form.Port->ComNumber(), 5);
        form.Port->SetBaud(115200);
        form.close();
    }
    // In the baud line only 9600 becomes 115200; the lower-case name, the blanks and the trailing
    // comment stay. State and DataBits were missing and go in after the section's last entry,
    // ahead of the blank line and the comment that close it.
    EXPECT_EQ(ReadFile(ini).toStdString(),
              (comPorts +
               "[TfrmMain]\n"
               "Left=40\nTop=50\nWidth=320\nHeight=200\n"
               "; 5 is the adapter above\n"
               "ComPort1.ComNumber=5\n"
               "comport1.baud = 115200   ; the bootloader's speed\n"
               "Unknown=kept\n"
               "State=0\n"
               "ComPort1.DataBits=8\n"
               "\n"
               "; the dialogs keep their own file\n")
                  .toStdString());

    // The port map reads the section the user edited with the same rules.
    SetPortMapFile(QFile::encodeName(ini).toStdString());
    // The comment after the device, which names another one, must not become part of the path.
    EXPECT_EQ(DeviceForComNumber(5), "/dev/ttyUSB3");
    // A number without an entry falls back to the serial port one below it, so 6 gives ttyS5.
    EXPECT_EQ(DeviceForComNumber(6), "/dev/ttyS5") << "a commented-out entry maps nothing";
    // This entry is written in lower case, with blanks around the equals sign and quotes around
    // the value, and must be found all the same.
    EXPECT_EQ(DeviceForComNumber(7), "/dev/ttyACM1");
    SetPortMapFile("");
}

TEST_F(FormStorageFile, FileOfTheEarlierFormReadsBackTheSame)
{
    // As the settings files have been written so far: sorted, quoted where needed.
    WriteFile(ini,
              "[TfrmMain]\n"
              "ComPort1.Baud=19200\n"
              "ComPort1.DTR=False\n"
              "ComPort1.Parity=2\n"
              "Height=300\n"
              "Left=12\n"
              "State=0\n"
              "TerminalControl1.CaptureFile=\"/tmp/a, b.cap\"\n"
              "TerminalControl1.Font=\"DejaVu Sans Mono,11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n"
              "Top=34\n"
              "Width=500\n"
              "cbErase.Checked=True\n"
              "fedOutput.Text=C:\\\\out\\\\\\\"x\\\".bin\n");
    TStoredForm form;
    form.Storage->SetIniFileName(ini);
    form.show();
    EXPECT_EQ(form.Port->Baud(), 19200);
    EXPECT_FALSE(form.Port->DTR());
    EXPECT_EQ(form.Port->Parity(), pEven);
    EXPECT_EQ(form.pos(), QPoint(12, 34));
    EXPECT_EQ(form.size(), QSize(500, 300));
    // The quotes wrap this whole value and so belong to the file, not to the name. The value of
    // fedOutput also holds quotes, but they are inside it and stay.
    EXPECT_EQ(form.Terminal->CaptureFile(), "/tmp/a, b.cap");
    // The font is stored as the comma-separated text of QFont, whose second field is the point
    // size.
    EXPECT_EQ(form.Terminal->Font().pointSize(), 11);
    EXPECT_TRUE(form.findChild<QCheckBox*>("cbErase")->isChecked());
    // What earlier files escaped is read as written: a backslash is a backslash.
    EXPECT_EQ(form.findChild<TFilenameEdit*>("fedOutput")->Text(), "C:\\\\out\\\\\\\"x\\\".bin");
}

TEST_F(FormStorageFile, StoredValueThePropertyCannotHoldLeavesTheValueInForce)
{
    // Taken from a fresh control, since the default font depends on the machine.
    const QFont defaultFont = TTerminalControl().Font();
    // Several refused values would pass if they were cut to a smaller integer before the range
    // check: 65543 is 65536 + 7 and would become 7 data bits, 70000 would become port 4464, and -1
    // would become 65535. The accepted rows show that a property is read at all, so a refused one
    // is not merely overlooked.
    const struct {
        const char* line;
        const char* object;
        // Qt property names are case sensitive, and the check box calls its own "checked". The
        // file says "Checked", so the storage has to match the name without regard to case.
        const char* property;
        QVariant expected;
    } cases[] = {
        {"ComPort1.DataBits=99", "ComPort1", "DataBits", 8},
        {"ComPort1.DataBits=4", "ComPort1", "DataBits", 8},
        {"ComPort1.DataBits=65543", "ComPort1", "DataBits", 8},
        {"ComPort1.DataBits=seven", "ComPort1", "DataBits", 8},
        {"ComPort1.DataBits=", "ComPort1", "DataBits", 8},
        {"ComPort1.DataBits=7", "ComPort1", "DataBits", 7},
        {"ComPort1.StopBits=3", "ComPort1", "StopBits", 1},
        {"ComPort1.StopBits=0", "ComPort1", "StopBits", 1},
        {"ComPort1.StopBits=2", "ComPort1", "StopBits", 2},
        {"ComPort1.Baud=0", "ComPort1", "Baud", 57600},
        {"ComPort1.Baud=-9600", "ComPort1", "Baud", 57600},
        {"ComPort1.Baud=9600x", "ComPort1", "Baud", 57600},
        {"ComPort1.Baud=4294967296", "ComPort1", "Baud", 57600},
        {"ComPort1.Baud= 19200 ", "ComPort1", "Baud", 19200},
        {"ComPort1.ComNumber=70000", "ComPort1", "ComNumber", 0},
        {"ComPort1.ComNumber=-1", "ComPort1", "ComNumber", 0},
        {"ComPort1.ComNumber=COM3", "ComPort1", "ComNumber", 0},
        {"ComPort1.ComNumber=12", "ComPort1", "ComNumber", 12},
        {"ComPort1.Parity=5", "ComPort1", "Parity", 0},
        {"ComPort1.Parity=E", "ComPort1", "Parity", 0},
        {"ComPort1.Parity=4", "ComPort1", "Parity", 4},
        {"ComPort1.DTR=maybe", "ComPort1", "DTR", true},
        {"ComPort1.DTR=2", "ComPort1", "DTR", true},
        {"ComPort1.RTS=False", "ComPort1", "RTS", false},
        {"cbErase.Checked=yes", "cbErase", "checked", false},
        {"cbLBLEN.Checked=True", "cbLBLEN", "checked", true},
        {"fedOutput.Text=\"out file.bin\" ; quoted", "fedOutput", "Text", QString("out file.bin")},
        {"TerminalControl1.Capture=3", "TerminalControl1", "Capture", int(cmOff)},
        {"TerminalControl1.Capture=-1", "TerminalControl1", "Capture", int(cmOff)},
        {"TerminalControl1.Capture=2", "TerminalControl1", "Capture", int(cmAppend)},
        {"TerminalControl1.Font=", "TerminalControl1", "Font", defaultFont},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(ini, QByteArray("[TfrmMain]\n") + c.line + "\n");
        // A new form for each row, so that a value accepted in one row is not the value in force
        // in the next.
        TStoredForm form;
        form.Storage->SetIniFileName(ini);
        form.show();
        QObject* object = form.findChild<QObject*>(c.object);
        ASSERT_NE(object, nullptr);
        // Compared as text, so that a row can give a plain number even where the property has a
        // type of its own.
        EXPECT_EQ(object->property(c.property).toString().toStdString(), c.expected.toString().toStdString());
    }
}

TEST_F(FormStorageFile, FailedSaveIsShownOnceWithTheFileAndTheReason)
{
    const QString folder = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString missing = dir.filePath("missing/prog.ini");
    const QString full = dir.filePath("full.ini");
    // The text is kept on saving and a section for the form is added to it, so the new file is
    // sure to be longer than this one.
    const QByteArray old = "; a long comment, so that the new file needs more room than the disk has left\n"
                           "[TfrmMain]\nLeft=1\n";
    WriteFile(full, old);
    // For the missing folder and the full disk the reason is the system's own error text. The
    // folder gets a reason that names what was found in place of a file.
    const struct {
        QString file;
        std::string message;
    } causes[] = {
        {folder, "Cannot open file \"" + folder.toStdString() + "\". It is a directory, not a regular file"},
        {missing, "Cannot create file \"" + missing.toStdString() + "\". No such file or directory"},
        {full, "Cannot create file \"" + full.toStdString() + "\". File too large"},
    };
    // The cast in the last row is valid only because its dialog flag is true, which makes the form
    // a QDialog. Accepting is tested apart from closing, as it is another way for a dialog to end.
    const struct {
        const char* name;
        bool dialog;
        std::function<void(QWidget&)> close;
    } closings[] = {
        {"window closed", false, [](QWidget& form) { form.close(); }},
        {"dialog closed", true, [](QWidget& form) { form.close(); }},
        {"dialog accepted", true, [](QWidget& form) { static_cast<QDialog&>(form).accept(); }},
    };
    for (const auto& cause : causes) {
        for (const auto& closing : closings) {
            SCOPED_TRACE(cause.file.toStdString() + ", " + closing.name);
            std::unique_ptr<QWidget> form(closing.dialog ? new QDialog : new QWidget);
            // A local object whose parent is the form. It is declared after the form and so
            // destroyed first, which detaches it and keeps the form from deleting it again.
            TFormStorage storage(form.get());
            storage.SetIniFileName(cause.file);
            form->show();
            // Collecting starts after the form is shown and anew for each case, so the one message
            // expected below comes from closing.
            forms::TDialogRecorder boxes;
            {
                // Files may grow to the size of the old one and no further, so writing the longer
                // new contents fails. The block lifts the limit again before the results are
                // checked.
                rtltest::TFileSizeLimit limit(old.size());
                closing.close(*form);
            }
            EXPECT_FALSE(form->isVisible());
            ASSERT_EQ(boxes.Messages.size(), 1u);
            EXPECT_EQ(boxes.Messages[0].Kind, rtl::MessageKind::Error);
            EXPECT_EQ(boxes.Messages[0].Text, cause.message);
            EXPECT_EQ(ReadFile(full), old) << "the file that could not be replaced is kept";
        }
    }
    // The one file is full.ini: folder.ini is a directory, and missing/prog.ini could not be
    // created.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

TEST_F(FormStorageFile, DefaultFileIsWrittenAlsoOnAFreshAccount)
{
    // No configuration folder yet.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Neither home nor .config exists below the temporary folder, so saving has to create both
    // before it can write.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("home/.config")));
    forms::TDialogRecorder boxes;
    {
        QDialog dialog;
        TFormStorage storage(&dialog);
        dialog.show();
        dialog.accept();
    }
    // Asked before the variable is put back, because the default name follows from it.
    const QString written = TFormStorage::DefaultIniFileName();
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed again and not given an empty value.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_TRUE(boxes.Messages.empty());
    EXPECT_TRUE(written.startsWith(dir.filePath("home/.config/")));
    EXPECT_TRUE(ReadFile(written).startsWith("[QDialog]\nLeft="));
}

TEST_F(FormStorageFile, HandWrittenNamesAreTakenAsWrittenAndKeptByteForByte)
{
    const QByteArray folder = QFile::encodeName(dir.path());
    // The byte 0xE9 followed by a blank is not valid UTF-8. The name comes through only if the
    // byte is carried along unchanged from the file to the system call.
    const QByteArray capture = folder + "/caf\xE9 log.cap";
    // The paths hold \s, \n and \t on purpose. A reader that took the backslash as an escape would
    // turn C:\new\temp.bin into text with a line break and a tab in it.
    const QByteArray written = "[TfrmMain]\n"
                               "fedOutput.Text=/tmp/back\\slash.bin\n"
                               "fedProgramm.Text=C:\\new\\temp.bin\n"
                               "fedConfiguration.Text=" +
        folder +
        "/\xE9t\xE9.cfg\n"
        "TerminalControl1.Capture=1\n"
        "TerminalControl1.CaptureFile=" +
        capture + "\n";
    WriteFile(ini, written);
    // The temporary folder cannot remove a name that is no UTF-8.
    const struct TRemove {
        std::string path;
        // Runs on every way out of the test. A file that was never created does no harm, as remove
        // then just returns false.
        ~TRemove() { std::filesystem::remove(path); }
    } removeCapture{capture.toStdString()};
    {
        TStoredForm form;
        form.Storage->SetIniFileName(ini);
        form.show();
        EXPECT_EQ(form.findChild<TFilenameEdit*>("fedOutput")->FileName(), "/tmp/back\\slash.bin");
        EXPECT_EQ(form.findChild<TFilenameEdit*>("fedProgramm")->FileName(), "C:\\new\\temp.bin");
        // The stored mode 1 switched capture on while loading, so these bytes go to the file whose
        // name holds the odd byte.
        form.Terminal->WriteBytes("captured");
        form.close();
    }
    EXPECT_EQ(rtltest::ReadAll(capture.toStdString()), "captured") << "the name reaches the system as its bytes";
    // Nothing the user did not change is written differently; the entries that were missing follow.
    const QByteArray saved = ReadFile(ini);
    // Comparing the beginning is enough, because the file has a single section and what saving
    // adds comes after its last entry.
    EXPECT_TRUE(saved.startsWith(written)) << saved.toStdString();
}

TEST_F(FormStorageFile, APlacementOffEveryScreenIsBroughtOntoTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = screen.width(), h = screen.height();
    // Stored as four numbers: a rectangle cannot hold the largest of them.
    const struct {
        const char* name;
        // In the last row Left plus Width is 4294967294, more than an int can hold, so the edges
        // cannot be worked out in int.
        int stored[4];
        // A size larger than the screen is cut to it. A window showing more than half stays where
        // it is: at -100, 220 of its 320 pixels are visible. At w - 100 only 100 are, so it moves
        // to w - 320, where its right edge meets the screen's. One lying off to the left goes to
        // 0.
        QRect expected;
    } cases[] = {
        {"on the screen", {40, 50, 320, 200}, {40, 50, 320, 200}},
        {"more than half on the screen", {-100, 50, 320, 200}, {-100, 50, 320, 200}},
        {"most of it past the right edge", {w - 100, 50, 320, 200}, {w - 320, 50, 320, 200}},
        {"on a screen since unplugged", {-5000, 50, 320, 200}, {0, 50, 320, 200}},
        {"far below and right", {5 * w, 7 * h, 320, 200}, {w - 320, h - 200, 320, 200}},
        {"wider than the screen", {0, 40, 100000, 200}, {0, 40, w, 200}},
        {"larger than the screen and off it", {-70000, -90000, 3 * w, 3 * h}, {0, 0, w, h}},
        {"at the largest integers", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 0, w, h}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(ini,
                  QStringLiteral("[TfrmMain]\nLeft=%1\nTop=%2\nWidth=%3\nHeight=%4\n")
                      .arg(c.stored[0])
                      .arg(c.stored[1])
                      .arg(c.stored[2])
                      .arg(c.stored[3])
                      .toUtf8());
        TStoredForm form;
        form.Storage->SetIniFileName(ini);
        form.show();
        EXPECT_EQ(QRect(form.pos(), form.size()), c.expected.translated(screen.topLeft()));
        // What is saved is where the window was, so the next start opens there too.
        form.close();
        // The first form still exists but is closed, so its place has been saved and this form
        // reads it from the file.
        TStoredForm next;
        next.Storage->SetIniFileName(ini);
        next.show();
        // A place that has been corrected once must not move again when it is loaded and checked a
        // second time.
        EXPECT_EQ(QRect(next.pos(), next.size()), c.expected.translated(screen.topLeft()));
    }
}

} // namespace
