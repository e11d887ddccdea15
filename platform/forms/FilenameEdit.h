#pragma once
// A file-name edit: a line edit with a browse button that opens a file dialog.

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class TFilenameEdit : public QWidget {
    Q_OBJECT
    // A settings file keeps the text as the user typed it.
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName STORED false)

public:
    explicit TFilenameEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);

    // The whole text, blanks included; only a pair of double quotes that wraps the whole
    // text is taken off.
    QString FileName() const;
    // Shows the name as it is, or in quotes when it is itself wrapped in quotes, so that
    // FileName gives it back.
    void SetFileName(const QString& fileName);

    // Description|pattern pairs, e.g. "HEX files (*.hex)|*.HEX|S-record files (*.s19)|*.s19".
    QString Filter;
    QString DialogTitle;

    // After the browse dialog: the chosen name (the edit's FileName when cancelled) and
    // the outcome; the handler may change both. A true outcome puts the name into the edit.
    std::function<void(QString& name, bool& accepted)> OnAfterDialog;

    // Opens the browse dialog, as the button does.
    void Browse();

    QLineEdit* Editor() const { return FEdit; }
    QToolButton* Button() const { return FButton; }

private:
    QLineEdit* FEdit;
    QToolButton* FButton;
};
