/*
 * Runs the forms layer on live Qt objects and checks what a user or a settings file would see.
 * Error and file dialogs go to a TDialogRecorder, which takes queued answers and lists what was
 * asked or shown, so no test waits for a person. The storage tests share a fixture with a
 * temporary folder and pass state from one form to the next only through the ini file there. Timer
 * tests compare the order of due times instead of measuring them. The main function at the end
 * creates the application before the first test, because the widgets, timers and message captions
 * rely on it.
 */
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QCursor>
#include <QDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "EventPump.h"
#include "forms/Application.h"
#include "forms/ComponentPath.h"
#include "forms/DialogRecorder.h"
#include "forms/FilenameEdit.h"
#include "forms/FormStorage.h"
#include "forms/Guarded.h"
#include "forms/Timer.h"
#include "rtl/SysUtils.h"

using forms::TDialogRecorder;
using Kind = rtl::MessageKind;

namespace {

// ASSERT_TRUE returns from this helper only: if the file can't be opened, the failure is recorded
// but the calling test goes on without the file.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    // The destructor closes and flushes the file, so the bytes are there for whoever opens it
    // after the call.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Waits until the condition holds or the time is up, letting events run.
bool WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    return testsupport::QWaitUntil(condition, milliseconds, 5);
}

} // namespace

// ---------------------------------------------------------------------------------------
// FileName rule

TEST(FilenameEdit, FileNameDoesNotDependOnWhichFilesExist)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("with blank.hex");
    WriteFile(existing, "x");
    WriteFile(dir.filePath("new"), "x");
    // Each text has a blank at which a careless rule could cut it. In the second, the part before
    // the blank, "new", is a file that exists, and in the third it is the folder itself, yet
    // FileName gives the whole text each time.
    const QString texts[] = {existing, dir.filePath("new out.bin"), dir.path() + " x"};
    TFilenameEdit edit;
    for (const QString& text : texts) {
        edit.SetText(text);
        EXPECT_EQ(edit.FileName(), text);
    }
}

TEST(FilenameEdit, SetFileNameShowsANameWithBlanksAsItIs)
{
    TFilenameEdit edit;
    edit.SetFileName("/tmp/a b/out.bin");
    EXPECT_EQ(edit.Text(), "/tmp/a b/out.bin");
    // A name that itself starts and ends with a quote gets a second pair in the text. FileName
    // takes one pair off again, so "quoted" comes back with its own quotes. The blank above needs
    // no quotes at all.
    edit.SetFileName("\"quoted\"");
    EXPECT_EQ(edit.Text(), "\"\"quoted\"\"");
    EXPECT_EQ(edit.FileName(), "\"quoted\"");
}

TEST(FilenameEdit, BrowseButtonHandsTheOutcomeToTheAfterDialogEvent)
{
    TDialogRecorder dialogs;
    TFilenameEdit edit;
    edit.Filter = "HEX files (*.hex)|*.HEX|S-record files (*.s19)|*.s19";
    QString seenName;
    bool seenAccepted = false;
    edit.OnAfterDialog = [&](QString& name, bool& accepted) {
        seenName = name;
        seenAccepted = accepted;
    };

    edit.SetText("typed name");
    // An empty answer stands for a cancelled dialog. It has to be queued before the click, since
    // the dialog is asked for while the click is being handled. The handler runs even then, with
    // the typed name and accepted false.
    dialogs.FileAnswers.push_back(std::nullopt);
    QTest::mouseClick(edit.Button(), Qt::LeftButton);
    ASSERT_EQ(dialogs.FileRequests.size(), 1u);
    EXPECT_EQ(dialogs.FileRequests[0].Filter, edit.Filter);
    EXPECT_EQ(seenName, "typed name");
    EXPECT_FALSE(seenAccepted);
    EXPECT_EQ(edit.Text(), "typed name");

    dialogs.FileAnswers.push_back(QString("/data/fw image.hex"));
    // Calling Browse directly takes the same route as the button. The name with a blank goes to
    // the handler and into the edit unchanged.
    edit.Browse();
    EXPECT_EQ(seenName, "/data/fw image.hex");
    EXPECT_TRUE(seenAccepted);
    EXPECT_EQ(edit.FileName(), "/data/fw image.hex");

    // The handler may refuse the choice.
    edit.OnAfterDialog = [](QString&, bool& accepted) { accepted = false; };
    dialogs.FileAnswers.push_back(QString("/data/other.hex"));
    edit.Browse();
    // The name is still that of the round before, so what counts is the accepted flag as the
    // handler leaves it, not as the dialog set it.
    EXPECT_EQ(edit.FileName(), "/data/fw image.hex");
}

TEST(Dialogs, PipeFilterBecomesQtNameFilters)
{
    // The first half of each pair already shows a pattern in parentheses, so it is used as it
    // stands and *.HEX is not added. Without parentheses, as in the next case, the patterns are
    // appended with blanks in place of semicolons.
    EXPECT_EQ(forms::QtNameFilters("HEX files (*.hex)|*.HEX|S-record files (*.s19)|*.s19"),
              "HEX files (*.hex);;S-record files (*.s19)");
    EXPECT_EQ(forms::QtNameFilters("Text|*.txt;*.log"), "Text (*.txt *.log)");
    EXPECT_EQ(forms::QtNameFilters(""), "");
}

// ---------------------------------------------------------------------------------------
// Application: default exception handling, message boxes, cursor

namespace {

// An object whose event handler raises. Qt's delivery of input events is not exception-safe
// (an exception unwinding through it skips Qt's own clean-ups and leaks), which is why the
// layer guards every handler it connects; a custom event reaches the handler through no Qt
// frame that holds anything, so it shows what the application does with an exception that
// escapes a handler all the same.
class TThrowingObject : public QObject {
public:
    // Has to be set before a user event arrives, since calling an empty std::function throws an
    // exception of its own.
    std::function<void()> OnEvent;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        OnEvent();
        return true;
    }
};

// sendEvent delivers before it returns and does not take ownership, so the event can live on the
// stack and the caller can check the outcome at once.
void SendUserEvent(QObject& receiver)
{
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
}

} // namespace

TEST(Application, ExceptionLeavingAnEventHandlerIsShownAndAbortIsSilent)
{
    TDialogRecorder dialogs;
    TThrowingObject object;
    object.OnEvent = [] { throw EConvertError::InvalidInteger("x1"); };
    SendUserEvent(object);
    object.OnEvent = [] { Abort(); };
    SendUserEvent(object);
    object.OnEvent = [] { throw std::runtime_error("plain failure"); };
    SendUserEvent(object);

    // The whole list is compared, so the Abort between the two errors must leave no entry. The
    // other two show that both the library's exceptions and plain standard ones are reported by
    // their text.
    const std::vector<TDialogRecorder::TMessage> expected = {
        {Kind::Error, "'x1' is not a valid integer value", {}},
        {Kind::Error, "plain failure", {}},
    };
    EXPECT_EQ(dialogs.Messages, expected);
}

TEST(Application, RtlMessagesReachTheBoxesWithTheTitleAsCaption)
{
    TDialogRecorder dialogs;
    rtl::ShowMessage("Configuration file?");
    rtl::ShowError("Device not responce!");
    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(dialogs.Messages[0], (TDialogRecorder::TMessage{Kind::Plain, "Configuration file?", {}}));
    EXPECT_EQ(dialogs.Messages[1], (TDialogRecorder::TMessage{Kind::Error, "Device not responce!", {}}));
    // The caption is the title that main gives the application before the tests run, so the two
    // strings have to change together.
    EXPECT_EQ(dialogs.Messages[0].Caption, "Ostrem");
}

TEST(Application, GuardedConnectionShowsWhatItsHandlerRaises)
{
    TDialogRecorder dialogs;
    QCheckBox box;
    bool seen = false;
    forms::Connect(&box, &QCheckBox::toggled, &box, [&](bool checked) {
        seen = checked;
        throw Exception("handler failed");
    });
    // Qt calls handlers in the order they were connected, so this one comes second. Its Abort must
    // add no box, which is why just one message is expected below.
    forms::Connect(&box, &QCheckBox::toggled, &box, [] { Abort(); });
    // The box starts unchecked, so this emits toggled, and both handlers have run by the time the
    // call returns.
    box.setChecked(true);
    EXPECT_TRUE(seen);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "handler failed");
}

TEST(Application, ScreenCursor)
{
    // Qt keeps override cursors on a stack. Setting the same cursor twice must not push it twice,
    // or the single return to crDefault would leave one behind and the last check would find it.
    forms::SetCursor(forms::crHourGlass);
    forms::SetCursor(forms::crHourGlass);
    EXPECT_EQ(forms::CurrentCursor(), forms::crHourGlass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    forms::SetCursor(forms::crDefault);
    EXPECT_EQ(forms::CurrentCursor(), forms::crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Timer

namespace {

// A mark in time that does not depend on how fast the machine is: a precise single-shot timer
// that notes what probe gives when it fires. Precise timers fire in the order they are due,
// so a timer due before the mark has fired by then and one due after it has not.
class TTimeMark {
public:
    // The time starts to run in the constructor, so where a mark is declared among the timer calls
    // matters. Whatever probe refers to must live as long as the mark.
    TTimeMark(int milliseconds, std::function<int()> probe) : FProbe(std::move(probe))
    {
        FMark.setSingleShot(true);
        FMark.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FMark, &QTimer::timeout, [this] { FSeen = FProbe(); });
        FMark.start(milliseconds);
    }
    // Runs the event loop until the mark has passed; false when it has not within the limit.
    bool Pass()
    {
        // A single-shot QTimer turns inactive just before it emits timeout, within the same timer
        // event. Once the wait sees it inactive, FSeen has been set.
        return WaitFor([this] { return !FMark.isActive(); }, TimeLimitMs);
    }
    // What probe gave when the mark passed; -1 before.
    int Seen() const { return FSeen; }

    // Far beyond any interval these tests use, even on a busy machine.
    static constexpr int TimeLimitMs = 10000;

private:
    std::function<int()> FProbe;
    QTimer FMark;
    // No tick count can be -1, so a mark that has not fired can't be mistaken for one that saw no
    // ticks.
    int FSeen = -1;
};

} // namespace

TEST(Timer, EnablingAfterDisabledStartsAFreshInterval)
{
    constexpr int Interval = 200;
    TTimer timer;
    timer.SetEnabled(false);
    timer.SetInterval(Interval);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetEnabled(true);
    // One interval from just before the re-enabling: a timer that kept its first start would
    // tick before this mark, one that starts afresh ticks after it.
    TTimeMark mark(Interval, [&] { return ticks; });
    // The first start comes before the mark and this restart after it. With starts at 0 and 3 ms
    // and the mark set at 1 ms, the due times are 200 for a kept start, 201 for the mark and 203
    // for a fresh one.
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    EXPECT_TRUE(WaitFor([&] { return ticks > 0; }, TTimeMark::TimeLimitMs));
    // Expecting 0 also proves that the mark fired before the tick that ended the wait, since Seen
    // would otherwise still be -1.
    EXPECT_EQ(mark.Seen(), 0);
}

TEST(Timer, TickRunsGuardedAndTheHandlerMayStopItsTimer)
{
    TDialogRecorder dialogs;
    TTimer timer;
    // Nothing enables the timer here: a new TTimer counts as enabled, so an interval and a handler
    // are enough to make it tick.
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        // The handler clears the very function that is running. The timer has to keep what it
        // calls alive until the handler returns, because the lines after this still use the
        // captures.
        timer.OnTimer = nullptr;
        timer.SetEnabled(false);
        throw Exception("tick failed");
    };
    EXPECT_TRUE(WaitFor([&] { return ticks > 0; }, TTimeMark::TimeLimitMs));
    // By this mark a timer still running would have ticked several times more.
    TTimeMark mark(5 * timer.Interval(), [&] { return ticks; });
    EXPECT_TRUE(mark.Pass());
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.Running());
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "tick failed");
}

// ---------------------------------------------------------------------------------------
// Form storage

namespace {

// A set of properties for the storage to save and restore, each of a kind that is converted or
// refused in its own way. Q_OBJECT in a .cpp file needs the include of FormsTests.moc at the end,
// without which the meta-object code would be missing.
class TSample : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Baud READ Baud WRITE SetBaud)
    Q_PROPERTY(ushort Small READ Small WRITE SetSmall)
    Q_PROPERTY(int Narrow READ Narrow WRITE SetNarrow)
    Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
    Q_PROPERTY(Mode Kind READ Kind WRITE SetKind)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)

public:
    enum Mode { mOff, mOn, mAppend };
    // Registers the names of the values with the meta-object, which lets the ini file hold mAppend
    // instead of a number.
    Q_ENUM(Mode)

    using QObject::QObject;
    int Baud() const { return baud; }
    // Throws before it assigns, so a refused value leaves the old one in place.
    void SetBaud(int v)
    {
        if (v < 0)
            throw Exception("refused");
        baud = v;
    }
    ushort Small() const { return small; }
    void SetSmall(ushort v) { small = v; }
    // Narrows like a setter taking a 16-bit value behind an int property.
    int Narrow() const { return narrow; }
    // Keeps the low 16 bits and reports nothing: 70000 becomes 70000 - 65536 = 4464.
    void SetNarrow(int v) { narrow = uint16_t(v); }
    bool Flag() const { return flag; }
    void SetFlag(bool v) { flag = v; }
    Mode Kind() const { return kind; }
    void SetKind(Mode v) { kind = v; }
    QString Name() const { return name; }
    void SetName(const QString& v) { name = v; }
    QFont Font() const { return font; }
    void SetFont(const QFont& v) { font = v; }

    // The tests set and read these fields directly, past the setters. The round trip stores values
    // that differ from these starting ones, so a property that was not restored shows up.
    int baud = 57600;
    ushort small = 1;
    int narrow = 2;
    bool flag = true;
    Mode kind = mOff;
    QString name = "start";
    QFont font;
};

// The ini section is named after the class, not after the object name frmSample. That name comes
// from the meta-object, so without Q_OBJECT the section would be QWidget.
class TSampleForm : public QWidget {
    Q_OBJECT
public:
    TSampleForm()
    {
        setObjectName("frmSample");
        auto* inner = new QWidget(this);
        // The port hangs below an inner widget, so a stored path such as ComPort1.Baud must be
        // found among all descendants, not just direct children. The last path is spelled in
        // another case on purpose.
        Port = new TSample(inner);
        Port->setObjectName("ComPort1");
        Storage = new TFormStorage(this);
        Storage->StoredProps = {"ComPort1.Baud", "ComPort1.Small", "ComPort1.Narrow", "ComPort1.Flag",
                                "ComPort1.Kind", "ComPort1.Name",  "comport1.FONT"};
    }
    std::vector<std::string> Order;
    TSample* Port;
    TFormStorage* Storage;

protected:
    void showEvent(QShowEvent*) override { Order.push_back("show"); }
};

class FormStorageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it. No file exists there until a test
    // writes one or a form closes.
    QString ini = dir.filePath("prog.ini");
};

} // namespace

TEST_F(FormStorageTest, RoundTripOfPlacementAndProperties)
{
    QFont font("DejaVu Sans Mono", 11);
    {
        TSampleForm form;
        form.Storage->SetIniFileName(ini);
        form.move(40, 50);
        form.resize(320, 200);
        form.show();
        form.Port->baud = 115200;
        form.Port->small = 7;
        form.Port->narrow = 5;
        form.Port->flag = false;
        form.Port->kind = TSample::mAppend;
        form.Port->name = "ü name, with comma";
        form.Port->font = font;
        // Closing is what writes the file. The block then destroys the form, so the second one can
        // get these values from the file alone.
        form.close();
    }
    QSettings check(ini, QSettings::IniFormat);
    EXPECT_EQ(check.value("TSampleForm/ComPort1.Baud").toString(), "115200");
    EXPECT_EQ(check.value("TSampleForm/ComPort1.Kind").toString(), "mAppend");

    TSampleForm form;
    form.Storage->SetIniFileName(ini);
    form.show();
    EXPECT_EQ(form.size(), QSize(320, 200));
    EXPECT_EQ(form.pos(), QPoint(40, 50));
    EXPECT_EQ(form.Port->baud, 115200);
    EXPECT_EQ(form.Port->small, 7);
    EXPECT_EQ(form.Port->narrow, 5);
    EXPECT_FALSE(form.Port->flag);
    EXPECT_EQ(form.Port->kind, TSample::mAppend);
    EXPECT_EQ(form.Port->name, "ü name, with comma");
    EXPECT_EQ(form.Port->font.family(), font.family());
    EXPECT_EQ(form.Port->font.pointSize(), 11);
}

TEST_F(FormStorageTest, ValuesThatDoNotFitLeaveTheFormValue)
{
    WriteFile(ini,
              "[TSampleForm]\n"
              "Width=abc\nHeight=100\nLeft=x\nTop=3\n"
              "ComPort1.Baud=-5\n"      // the setter refuses
              "ComPort1.Small=70000\n"  // out of the property's range
              "ComPort1.Narrow=70000\n" // narrowed by the setter
              "ComPort1.Flag=maybe\n"
              "ComPort1.Kind=mBogus\n");
    TSampleForm form;
    form.resize(300, 150);
    form.Storage->SetIniFileName(ini);
    form.show();
    // Height=100 is a good number, but Width=abc is not, and the size stays as it was: the two are
    // taken together or not at all.
    EXPECT_EQ(form.size(), QSize(300, 150));
    EXPECT_EQ(form.Port->baud, 57600);
    EXPECT_EQ(form.Port->small, 1);
    // The setter accepts 70000 and would leave 4464. Expecting 2 means that a value which does not
    // read back as written is undone.
    EXPECT_EQ(form.Port->narrow, 2);
    EXPECT_TRUE(form.Port->flag);
    EXPECT_EQ(form.Port->kind, TSample::mOff);
    EXPECT_EQ(form.Port->name, "start");
}

TEST_F(FormStorageTest, MissingFileLeavesTheFormAndStillRaisesTheEvent)
{
    TSampleForm form;
    form.resize(300, 150);
    form.Storage->SetIniFileName(ini);
    int restored = 0;
    form.Storage->OnRestorePlacement = [&] { ++restored; };
    form.show();
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(form.size(), QSize(300, 150));
    EXPECT_EQ(form.Port->baud, 57600);
    // Showing a form without an ini file must not create one.
    EXPECT_FALSE(QFile::exists(ini));
}

TEST_F(FormStorageTest, RestoresOnEveryShowBeforeTheFormsShowHandler)
{
    WriteFile(ini, "[TSampleForm]\nComPort1.Baud=9600\n");
    TSampleForm form;
    form.Storage->SetIniFileName(ini);
    form.Storage->OnRestorePlacement = [&] { form.Order.push_back("restored " + std::to_string(form.Port->baud)); };
    form.show();
    // This value is lost: hiding writes nothing, so the second show brings 9600 back. Had hide
    // saved the form, the list below would say "restored 1200".
    form.Port->baud = 1200;
    form.hide();
    form.show();
    const std::vector<std::string> expected = {"restored 9600", "show", "restored 9600", "show"};
    EXPECT_EQ(form.Order, expected);
    // Only closing writes.
    QSettings check(ini, QSettings::IniFormat);
    EXPECT_EQ(check.value("TSampleForm/ComPort1.Baud").toString(), "9600");
}

TEST_F(FormStorageTest, WritingKeepsOtherSections)
{
    WriteFile(ini, "[ComPorts]\nCOM5=/dev/pts/7\n");
    {
        TSampleForm form;
        form.Storage->SetIniFileName(ini);
        form.show();
        form.close();
    }
    QSettings check(ini, QSettings::IniFormat);
    EXPECT_EQ(check.value("ComPorts/COM5").toString(), "/dev/pts/7");
    EXPECT_EQ(check.value("TSampleForm/ComPort1.Baud").toString(), "57600");
}

TEST_F(FormStorageTest, DialogWritesWhenAcceptedOrRejected)
{
    for (const bool accept : {true, false}) {
        // Without this the second round could pass on the file left by the first.
        QFile::remove(ini);
        QDialog dialog;
        TFormStorage storage(&dialog);
        storage.SetIniFileName(ini);
        dialog.show();
        // Moved after the show, because what gets stored is the place the dialog has when it ends.
        dialog.move(33, 44);
        if (accept)
            dialog.accept();
        else
            dialog.reject();
        QSettings check(ini, QSettings::IniFormat);
        EXPECT_EQ(check.value("QDialog/Left").toString(), "33") << accept;
    }
}

TEST(FormStorage, DefaultFileIsTheProgramNameWithIniInTheConfigFolder)
{
    QWidget form;
    TFormStorage storage(&form);
    // completeBaseName cuts only at the last dot, so a program file a.b.exe would give a.b.INI.
    const QString expected =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".INI");
    EXPECT_EQ(storage.FileInUse(), expected);
    EXPECT_EQ(storage.IniSection(), "QWidget");
}

// ---------------------------------------------------------------------------------------
// Component path

TEST(ComponentPath, FindsATopLevelWindowThenADescendant)
{
    QWidget window;
    window.setObjectName("frmMain");
    auto* panel = new QWidget(&window);
    // The port is no widget and its parent has no name. The path skips the unnamed panel and goes
    // straight from the window to the port.
    auto* port = new QObject(panel);
    port->setObjectName("ComPort1");
    EXPECT_EQ(forms::FindComponentByPath("frmMain.ComPort1"), port);
    EXPECT_EQ(forms::FindComponentByPath("frmMain"), &window);
    EXPECT_EQ(forms::FindComponentByPath("frmMain.ComPort2"), nullptr);
    EXPECT_EQ(forms::FindComponentByPath("frmOther.ComPort1"), nullptr);
    EXPECT_EQ(forms::FindComponentByPath(""), nullptr);
}

int main(int argc, char** argv)
{
    // Qt reads this when the application object is built, so it must come first. The tests then
    // run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    application.SetTitle("Ostrem");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "FormsTests.moc"
