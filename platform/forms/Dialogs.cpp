#include "forms/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QStringList>

#include "forms/Application.h"

namespace forms {
namespace {

// Puts the chosen name into fileName only when the dialog is accepted.
bool RunFileDialog(const TFileDialogRequest& request, QFileDialog::AcceptMode mode, QString& fileName)
{
    QFileDialog dialog(request.Parent, request.Title, request.InitialDir, QtNameFilters(request.Filter));
    dialog.setAcceptMode(mode);
    // A name typed into the open dialog may name a file that is still to be made.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().first();
    return true;
}

class TQtDialogs : public TDialogProvider {
public:
    void MessageBox(QWidget* parent, rtl::MessageKind kind, const QString& caption, const QString& text) override
    {
        QMessageBox box(kind == rtl::MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                        QMessageBox::Ok, parent);
        box.exec();
    }

    bool OpenFile(const TFileDialogRequest& request, QString& fileName) override
    {
        return RunFileDialog(request, QFileDialog::AcceptOpen, fileName);
    }

    bool SaveFile(const TFileDialogRequest& request, QString& fileName) override
    {
        return RunFileDialog(request, QFileDialog::AcceptSave, fileName);
    }

    bool ChooseFont(QWidget* parent, QFont& font, bool fixedPitchOnly) override
    {
        QFontDialog::FontDialogOptions options;
        if (fixedPitchOnly)
            options |= QFontDialog::MonospacedFonts;
        bool accepted = false;
        // getFont returns a font on cancel too, so only the flag tells whether the caller's font
        // may be replaced.
        QFont chosen = QFontDialog::getFont(&accepted, font, parent, QString(), options);
        if (accepted)
            font = chosen;
        return accepted;
    }
};

TDialogProvider*& InstalledProvider()
{
    static TDialogProvider* provider = nullptr;
    return provider;
}

TDialogProvider& Provider()
{
    // The provider is looked up anew on each call, so installing or removing one takes effect with
    // the next dialog.
    static TQtDialogs real;
    TDialogProvider* installed = InstalledProvider();
    return installed ? *installed : real;
}

} // namespace

TDialogProvider* SetDialogProvider(TDialogProvider* provider)
{
    // Handing back the earlier provider lets installers nest: each one keeps what it replaced and
    // puts it back when it ends, which must happen in reverse order of installing.
    TDialogProvider* previous = InstalledProvider();
    InstalledProvider() = provider;
    return previous;
}

void ShowMessageBox(rtl::MessageKind kind, const std::string& text)
{
    // The title is read at each call, so a later SetTitle shows in the next box. Without a
    // TApplication the caption is empty.
    QString caption = TApplication::Instance() ? TApplication::Instance()->Title() : QString();
    Provider().MessageBox(QApplication::activeWindow(), kind, caption, QString::fromStdString(text));
}

bool ExecuteOpenDialog(const TFileDialogRequest& request, QString& fileName)
{
    return Provider().OpenFile(request, fileName);
}

bool ExecuteSaveDialog(const TFileDialogRequest& request, QString& fileName)
{
    return Provider().SaveFile(request, fileName);
}

bool ExecuteFontDialog(QWidget* parent, QFont& font, bool fixedPitchOnly)
{
    return Provider().ChooseFont(parent, font, fixedPitchOnly);
}

QString QtNameFilters(const QString& pipeFilter)
{
    if (pipeFilter.isEmpty())
        return QString();
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : QStringLiteral("*");
        const QString ownPattern = QLatin1Char('(') + pattern + QLatin1Char(')');
        if (description.endsWith(ownPattern, Qt::CaseInsensitive))
            entries << description;
        else
            entries << description + QLatin1String(" (") +
                    QString(pattern).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QLatin1String(";;"));
}

} // namespace forms
