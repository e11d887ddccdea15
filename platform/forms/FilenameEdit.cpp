#include "forms/FilenameEdit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "forms/Dialogs.h"
#include "forms/Guarded.h"

TFilenameEdit::TFilenameEdit(QWidget* parent)
    : QWidget(parent)
    , edit_(new QLineEdit(this))
    , button_(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    button_->setText(QStringLiteral("..."));
    button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    forms::Connect(button_, &QToolButton::clicked, this, [this] { Browse(); });
}

QString TFilenameEdit::Text() const
{
    return edit_->text();
}

void TFilenameEdit::SetText(const QString& text)
{
    edit_->setText(text);
}

QString TFilenameEdit::FileName() const
{
    const QString text = Text();
    if (!text.isEmpty() && QFileInfo(text).isFile())
        return text;
    return forms::FirstCommandLineItem(text);
}

void TFilenameEdit::SetFileName(const QString& fileName)
{
    const bool needsQuotes = fileName.contains(QLatin1Char(' ')) && !fileName.startsWith(QLatin1Char('"'));
    SetText(needsQuotes ? QLatin1Char('"') + fileName + QLatin1Char('"') : fileName);
}

QString TFilenameEdit::UnquotedText() const
{
    const QString text = Text();
    const QString inner = text.trimmed();
    const QChar quote = QLatin1Char('"');
    if (inner.size() >= 2 && inner.startsWith(quote) && inner.endsWith(quote) && inner.count(quote) == 2)
        return inner.mid(1, inner.size() - 2);
    return text;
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
    QString name = UnquotedText();
    bool accepted = forms::ExecuteOpenDialog(request, name);
    if (OnAfterDialog)
        OnAfterDialog(name, accepted);
    if (accepted)
        SetFileName(name);
}

namespace forms {

QString FirstCommandLineItem(const QString& commandLine)
{
    int i = 0;
    const int n = commandLine.size();
    while (i < n && commandLine[i] == QLatin1Char(' '))
        ++i;
    QString item;
    bool quoted = false;
    for (; i < n; ++i) {
        const QChar c = commandLine[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(' ') && !quoted)
            break;
        else
            item += c;
    }
    return item;
}

} // namespace forms
