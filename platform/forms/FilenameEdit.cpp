#include "forms/FilenameEdit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "forms/Dialogs.h"
#include "forms/Guarded.h"

namespace {

bool IsWrappedInQuotes(const QString& text)
{
    const QChar quote = QLatin1Char('"');
    return text.size() >= 2 && text.startsWith(quote) && text.endsWith(quote);
}

} // namespace

TFilenameEdit::TFilenameEdit(QWidget* parent)
    : QWidget(parent)
    , FEdit(new QLineEdit(this))
    , FButton(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(FEdit, 1);
    layout->addWidget(FButton);
    FButton->setText(QStringLiteral("..."));
    FButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    FButton->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(FEdit);
    setFocusPolicy(Qt::StrongFocus);
    forms::Connect(FButton, &QToolButton::clicked, this, [this] { Browse(); });
}

QString TFilenameEdit::Text() const { return FEdit->text(); }

void TFilenameEdit::SetText(const QString& text) { FEdit->setText(text); }

QString TFilenameEdit::FileName() const
{
    const QString text = Text();
    return IsWrappedInQuotes(text) ? text.mid(1, text.size() - 2) : text;
}

void TFilenameEdit::SetFileName(const QString& fileName)
{
    SetText(IsWrappedInQuotes(fileName) ? QLatin1Char('"') + fileName + QLatin1Char('"') : fileName);
}

void TFilenameEdit::Browse()
{
    forms::TFileDialogRequest request;
    request.Parent = window();
    request.Title = DialogTitle;
    request.Filter = Filter;
    const QString current = FileName();
    if (!current.isEmpty()) {
        request.InitialDir = QFileInfo(current).absolutePath();
        request.FileName = current;
    }
    QString name = current;
    bool accepted = forms::ExecuteOpenDialog(request, name);
    if (OnAfterDialog)
        OnAfterDialog(name, accepted);
    if (accepted)
        SetFileName(name);
}
