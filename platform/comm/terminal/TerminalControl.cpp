#include "comm/terminal/TerminalControl.h"

#include "comm/ComPort.h"
#include "comm/terminal/VT100Emulator.h"
#include "forms/FileNames.h"
#include "rtl/Files.h"
#include "rtl/Guard.h"
#include "rtl/SysUtils.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <unistd.h>

TTerminalControl::TTerminalControl(QWidget* parent)
    : QWidget(parent), ownEmulator_(new TVT100Emulator(this)), emulator_(ownEmulator_)
{
    ownEmulator_->AttachTerminal(this);
    ConnectEmulator();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFont(DefaultFont());
}

TTerminalControl::~TTerminalControl()
{
    SetComPort(nullptr);
    // Neither emulator may reach back into this control once it is gone; the built-in one
    // is freed later, with the children.
    disconnect(emulator_, nullptr, this, nullptr);
    emulator_->AttachTerminal(nullptr);
    ownEmulator_->AttachTerminal(nullptr);
    CloseCapture();
}

QFont TTerminalControl::DefaultFont()
{
    // A bold fixed-pitch face with cells about 19 pixels high.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(16);
    return font;
}

void TTerminalControl::SetFont(const QFont& newFont)
{
    setFont(newFont);
}

void TTerminalControl::SetEmulator(TVT100Emulator* emulator)
{
    if (!emulator)
        emulator = ownEmulator_;
    if (emulator == emulator_)
        return;
    disconnect(emulator_, nullptr, this, nullptr);
    if (emulator_ != ownEmulator_)
        emulator_->AttachTerminal(nullptr);
    if (TTerminalControl* previous = emulator->Terminal(); previous && previous != this)
        previous->DetachEmulator(emulator);
    emulator_ = emulator;
    emulator_->AttachTerminal(this);
    ConnectEmulator();
    updateGeometry();
    update();
}

void TTerminalControl::DetachEmulator(TVT100Emulator* emulator)
{
    if (emulator != emulator_)
        return;
    disconnect(emulator_, nullptr, this, nullptr);
    emulator_ = ownEmulator_;
    ConnectEmulator();
    update();
}

void TTerminalControl::ConnectEmulator()
{
    // update() posts at most one paint event, so a burst of bytes costs one repaint.
    connect(emulator_, &TVT100Emulator::screenChanged, this, qOverload<>(&QWidget::update));
    connect(emulator_, &TVT100Emulator::bytesOut, this, &TTerminalControl::keysTyped);
}

void TTerminalControl::SetComPort(TComPort* port)
{
    if (port == port_)
        return;
    if (port_) {
        port_->SetDataConsumer({});
        disconnect(keysToPort_);
    }
    port_ = port;
    if (!port_)
        return;
    port_->SetDataConsumer([this](const QByteArray& bytes) {
        rtl::RunGuarded([this, &bytes] { WriteBytes(bytes); });
    });
    keysToPort_ = connect(this, &TTerminalControl::keysTyped, port_, [this](const QByteArray& bytes) {
        rtl::RunGuarded([this, &bytes] { SendToPort(bytes); });
    });
}

void TTerminalControl::SendToPort(const QByteArray& bytes)
{
    // A closed port has nobody to talk to: keys typed then are dropped.
    if (port_ && port_->Open())
        port_->WritePortBlock(bytes.constData(), int32_t(bytes.size()));
}

void TTerminalControl::WriteBytes(const QByteArray& bytes)
{
    emulator_->Feed(bytes);
    WriteCapture(bytes);
}

void TTerminalControl::EraseTerminal()
{
    emulator_->Erase();
}

void TTerminalControl::SetCapture(TCaptureMode mode)
{
    if (mode == capture_)
        return;
    CloseCapture();
    capture_ = mode;
}

void TTerminalControl::SetCaptureOrdinal(int mode)
{
    if (mode >= cmOff && mode <= cmAppend)
        SetCapture(TCaptureMode(mode));
}

void TTerminalControl::SetCaptureFile(const QString& fileName)
{
    if (fileName == captureFile_)
        return;
    CloseCapture();
    captureFile_ = fileName;
}

void TTerminalControl::WriteCapture(const QByteArray& bytes)
{
    if (capture_ == cmOff || bytes.isEmpty())
        return;
    if (!captureStream_.isOpen()) {
        // Opened in place, so that a link is followed and the file keeps its mode; what is
        // no regular file (a FIFO, a directory) is refused without waiting.
        int fd = -1;
        try {
            fd = OpenFileToWrite(forms::FileNameBytes(captureFile_), capture_ == cmAppend);
        } catch (const EFCreateError&) {
            // One report, not one per arriving block.
            capture_ = cmOff;
            throw;
        }
        if (!captureStream_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            const std::string reason = captureStream_.errorString().toStdString();
            ::close(fd);
            capture_ = cmOff;
            throw EFCreateError(captureFile_.toStdString(), reason);
        }
    }
    // Flushed at once, so the file holds what has arrived even if the program dies.
    if (captureStream_.write(bytes) != bytes.size() || !captureStream_.flush()) {
        const std::string reason = captureStream_.errorString().toStdString();
        CloseCapture();
        capture_ = cmOff;
        throw EStreamError("Cannot write file \"" + captureFile_.toStdString() + "\". " + reason);
    }
}

void TTerminalControl::CloseCapture()
{
    if (captureStream_.isOpen())
        captureStream_.close();
}

QSize TTerminalControl::CellSize() const
{
    const QFontMetrics metrics(font());
    return QSize(qMax(1, metrics.horizontalAdvance(QLatin1Char('M'))), qMax(1, metrics.height()));
}

QSize TTerminalControl::sizeHint() const
{
    const QSize cell = CellSize();
    return QSize(cell.width() * emulator_->Cols(), cell.height() * emulator_->Rows());
}

bool TTerminalControl::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    // Tab and Backtab belong to the device, not to focus traversal.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void TTerminalControl::keyPressEvent(QKeyEvent* event)
{
    if (!emulator_->HandleKey(*event))
        QWidget::keyPressEvent(event);
}

void TTerminalControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), TVT100Emulator::DefaultBackground());
    const QSize cell = CellSize();
    const QFontMetrics metrics(font());
    const int firstRow = qMax(0, event->rect().top() / cell.height());
    const int lastRow = qMin(emulator_->Rows() - 1, event->rect().bottom() / cell.height());
    const int firstCol = qMax(0, event->rect().left() / cell.width());
    const int lastCol = qMin(emulator_->Cols() - 1, event->rect().right() / cell.width());
    const TTerminalPos cursor = emulator_->CursorPos();
    const bool showCursor = emulator_->CursorVisible() && isEnabled();
    QFont cellFont = font();

    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            TTerminalCell content = emulator_->Cell(row, col);
            if (showCursor && row == cursor.Row && col == cursor.Col)
                std::swap(content.Foreground, content.Background);
            const QRect box(col * cell.width(), row * cell.height(), cell.width(), cell.height());
            if (content.Background != TVT100Emulator::DefaultBackground())
                painter.fillRect(box, content.Background);
            if (content.Text.isEmpty() || content.Text == QLatin1String(" "))
                continue;
            cellFont.setBold(font().bold() || content.Bold);
            cellFont.setUnderline(content.Underline);
            painter.setFont(cellFont);
            painter.setPen(content.Foreground);
            painter.drawText(box.left(), box.top() + metrics.ascent(), content.Text);
        }
    }
}
