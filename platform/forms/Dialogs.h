#pragma once
// Every modal box and dialog the programs open goes through one provider, so that a test
// can see and answer them. Without a provider of its own the real Qt dialogs are used.

#include <QFont>
#include <QString>

#include <string>

#include "rtl/Dialogs.h"

class QWidget;

namespace forms {

// What a file dialog is opened with. Filter holds description|pattern pairs, e.g.
// "HEX files (*.hex)|*.HEX|S-record files (*.s19)|*.s19".
struct TFileDialogRequest {
    QWidget* Parent = nullptr;
    QString Title;
    QString Filter;
    QString InitialDir;
    QString FileName;
};

class TDialogProvider {
public:
    virtual ~TDialogProvider() = default;
    // Modal box with an OK button.
    virtual void MessageBox(QWidget* parent, rtl::MessageKind kind, const QString& caption, const QString& text) = 0;
    // Open dialog that also takes a name of a file that does not exist yet. Returns true
    // and the chosen name when the user confirms.
    virtual bool OpenFile(const TFileDialogRequest& request, QString& fileName) = 0;
    virtual bool SaveFile(const TFileDialogRequest& request, QString& fileName) = 0;
    // The font is the dialog's start value and, when the user confirms, its result.
    virtual bool ChooseFont(QWidget* parent, QFont& font, bool fixedPitchOnly) = 0;
};

// Installs a provider (nullptr: the real dialogs) and returns the one it replaces. The
// caller keeps ownership.
TDialogProvider* SetDialogProvider(TDialogProvider* provider);

// The box's caption is the application's title; its parent the active window.
void ShowMessageBox(rtl::MessageKind kind, const std::string& text);
bool ExecuteOpenDialog(const TFileDialogRequest& request, QString& fileName);
bool ExecuteSaveDialog(const TFileDialogRequest& request, QString& fileName);
bool ExecuteFontDialog(QWidget* parent, QFont& font, bool fixedPitchOnly = false);

// The pipe-separated filter in the form Qt's file dialogs take, one entry per line pair.
// The pattern decides what is listed; a description that already ends in its own
// pattern (compared without regard to case) is not repeated.
QString QtNameFilters(const QString& pipeFilter);

} // namespace forms
