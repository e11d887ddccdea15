#pragma once
// The suites that run over either program's main window (WindowTests.cpp, LoadTests.cpp) are
// compiled once for each program, against its window and its WindowTraits.h (in that
// program's test folder). That header includes the program's main.h, whose TfrmMain the
// types below work on, then this one, and defines struct TProgram: the points in which
// OstremA's and OstremB's windows differ.
//
// The window and its settings file:
//   Name                        the program file's name, which names its settings file
//   DesignSize(), DesignPosition()   the form's size and placement (none: the form has none)
//   StoredProps()               what the form storage keeps in the settings file
//   OptionBoxes()               the check boxes a stream's build reads, with their design state
//   StoresFileNamesAndBoxes     whether the settings file keeps the file names and those boxes
//   ImageFilter(), MenuTexts(), Captions(window)   texts of the form
//   MakesAnImageReader, ImageReader(window)   the reader DelayedInit makes (none: nullptr)
// A stream and its load:
//   ReadsSRecords               whether an image may be an S-record file
//   BuildStream(config, image, window)   what the core builds from the window's options
//   LoadStream(window, file, bytes)   loads a stream of any bytes through the window
//   AnswerTimeoutMs, ErrorCodeBox, HookedWhileTheCodeBoxIsUp, FailedLoadShowsError
//                               the exchange's points of difference, as the user sees them
//   SimulatorSpeaksFormatB, SetsReadProtection(window)   the simulated device's side

#include <QString>

#include <QCheckBox>
#include <QWidget>

namespace windowtest {

// A check box that a stream's build reads, and its state in the form.
struct TOptionBox {
    const char* Name;
    QCheckBox* TfrmMain::*Box;
    bool Design;

    QCheckBox* In(TfrmMain& window) const { return window.*Box; }
};

// A control, the text it shows and the caption the form gives it; whether the control has at
// least the room its text asks for.
struct TCaption {
    QWidget* Control;
    QString Text;
    const char* Caption;
    bool HasItsRoom = true;
};

} // namespace windowtest
