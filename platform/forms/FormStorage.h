#pragma once
// Keeps a form's placement and a list of its components' properties in an ini file.
// The form's entries stand in a section named after the form's class ("TfrmMain"):
// Left, Top, Width, Height, State (0 normal, 2 maximized) and one entry per stored
// property under its own "Component.Property" name. Writing changes only these entries:
// every other line of the file, comments included, stays as the user wrote it.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class TFormStorage : public QObject {
    Q_OBJECT
public:
    // Watches the form: restores each time it is shown (before the form's own show
    // handling), then raises OnRestorePlacement; writes when it closes (a dialog when it
    // finishes: accepted, rejected or closed). A write that fails is shown once, in an
    // error box that names the file and the reason.
    explicit TFormStorage(QWidget* form);

    // Empty: the default file, see DefaultIniFileName.
    QString IniFileName() const { return FIniFileName; }
    void SetIniFileName(const QString& fileName) { FIniFileName = fileName; }
    // Empty: the form's class name.
    QString IniSection() const;
    void SetIniSection(const QString& section) { FIniSection = section; }

    // "Component.Property": an object by name below the form, a property by name, both
    // compared without regard to case.
    QStringList StoredProps;
    // Off: the form is neither restored nor written.
    bool Active = true;
    // Off: only the stored properties are kept, not the window's position, size and state.
    bool StorePlacement = true;
    std::function<void()> OnRestorePlacement;

    // The file in use: IniFileName, or the default file when that is empty.
    QString FileInUse() const;
    // The program's file name with ".INI" in place of its extension, in the user's
    // configuration folder (QStandardPaths::GenericConfigLocation, e.g. ~/.config).
    static QString DefaultIniFileName();

    // A missing or unreadable file, a missing entry, or a value that does not fit its
    // property, leaves the form's value. A stored place with less than half of the window on
    // the screens is moved the shortest way onto the nearest screen, and cut to its size.
    void RestoreFormPlacement();
    // Raises EFCreateError (or EFOpenError when the file is there but cannot be read, so
    // that its lines would be lost).
    void SaveFormPlacement();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* FindStoredObject(const QString& name) const;

    QWidget* FForm;
    QString FIniFileName;
    QString FIniSection;
};
