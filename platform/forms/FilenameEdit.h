#pragma once
// A file-name edit: a line edit with a browse button that opens a file dialog.

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class TFilenameEdit : public QWidget {
    Q_OBJECT
    // A settings file keeps the name without the quotes it is shown with; restoring it gives
    // the same FileName.
    Q_PROPERTY(QString Text READ FileName WRITE SetFileName)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName STORED false)

public:
    explicit TFilenameEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);

    // The text when it names an existing file; otherwise the first item of the text read
    // as a command line (split at blanks, double quotes grouping).
    QString FileName() const;
    // Quotes a name with blanks, so that FileName gives it back whole.
    void SetFileName(const QString& fileName);

    // Description|pattern pairs, e.g. "HEX files (*.hex)|*.HEX|S-record files (*.s19)|*.s19".
    QString Filter;
    QString DialogTitle;

    // The text without the double quotes that enclose it whole, as SetFileName shows a name
    // with blanks; any other text as it is.
    QString UnquotedText() const;

    // After the browse dialog: the chosen name (the edit's UnquotedText when cancelled) and
    // the outcome; the handler may change both. A true outcome puts the name into the edit.
    std::function<void(QString& name, bool& accepted)> OnAfterDialog;

    // Opens the browse dialog, as the button does.
    void Browse();

    QLineEdit* Editor() const { return edit_; }
    QToolButton* Button() const { return button_; }

private:
    QLineEdit* edit_;
    QToolButton* button_;
};

namespace forms {

// The first item of a command line: leading blanks skipped, then characters up to the
// first blank outside double quotes, with the quotes removed.
QString FirstCommandLineItem(const QString& commandLine);

} // namespace forms
