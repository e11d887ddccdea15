/*
 * Shows an emulator's screen in a widget and joins it to a port. Bytes from the port go through
 * WriteBytes to the emulator and then to the capture file; what the emulator sends leaves as
 * keysTyped, which SendToPort passes to an open port. The control always has an emulator: its
 * built-in one steps in whenever another is removed or destroyed. Capture opens its file at the
 * first bytes and turns itself off on failure.
 */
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
    : QWidget(parent)
    , FOwnEmulator(new TVT100Emulator(this))
    , FEmulator(FOwnEmulator)
{
    FOwnEmulator->AttachTerminal(this);
    ConnectEmulator();
    // With this attribute Qt does not clear the background, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFont(DefaultFont());
}

TTerminalControl::~TTerminalControl()
{
    // The port holds a data consumer that captures this; unbinding removes it.
    SetComPort(nullptr);
    // Neither emulator may reach back into this control once it is gone; the built-in one
    // is freed later, with the children.
    disconnect(FEmulator, nullptr, this, nullptr);
    FEmulator->AttachTerminal(nullptr);
    FOwnEmulator->AttachTerminal(nullptr);
    CloseCapture();
}

QFont TTerminalControl::DefaultFont()
{
    // A bold fixed-pitch face with cells about 19 pixels high.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // QFontInfo describes the font actually found, so this notices when the named face is missing
    // and a proportional one was substituted.
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setBold(true);
    font.setPixelSize(16);
    return font;
}

void TTerminalControl::SetFont(const QFont& newFont) { setFont(newFont); }

void TTerminalControl::SetEmulator(TVT100Emulator* emulator)
{
    if (!emulator)
        emulator = FOwnEmulator;
    if (emulator == FEmulator)
        return;
    disconnect(FEmulator, nullptr, this, nullptr);
    // The built-in emulator stays attached to this control even while another is shown; only a
    // foreign one is released.
    if (FEmulator != FOwnEmulator)
        FEmulator->AttachTerminal(nullptr);
    // An emulator serves one control at a time. The control that showed it until now falls back to
    // its own built-in one.
    if (TTerminalControl* previous = emulator->Terminal(); previous && previous != this)
        previous->DetachEmulator(emulator);
    FEmulator = emulator;
    FEmulator->AttachTerminal(this);
    ConnectEmulator();
    // The size hint depends on the emulator's rows and columns, so the layout has to ask again.
    updateGeometry();
    update();
}

// Drops an emulator that is being destroyed or taken over by another control. It does not touch
// that emulator's own link to the terminal: the caller either attaches it anew or is about to free
// it.
void TTerminalControl::DetachEmulator(TVT100Emulator* emulator)
{
    if (emulator != FEmulator)
        return;
    disconnect(FEmulator, nullptr, this, nullptr);
    FEmulator = FOwnEmulator;
    ConnectEmulator();
    update();
}

void TTerminalControl::ConnectEmulator()
{
    // update() posts at most one paint event, so a burst of bytes costs one repaint.
    connect(FEmulator, &TVT100Emulator::screenChanged, this, qOverload<>(&QWidget::update));
    connect(FEmulator, &TVT100Emulator::bytesOut, this, &TTerminalControl::keysTyped);
}

void TTerminalControl::SetComPort(TComPort* port)
{
    if (port == FPort)
        return;
    // FPort is a QPointer and reads as null once the port is destroyed; Qt has then dropped the
    // connection too, as the port is its context object.
    if (FPort) {
        FPort->SetDataConsumer({});
        disconnect(FKeysToPort);
    }
    FPort = port;
    if (!FPort)
        return;
    FPort->SetDataConsumer([this](const QByteArray& bytes) { rtl::RunGuarded([this, &bytes] { WriteBytes(bytes); }); });
    FKeysToPort = connect(this, &TTerminalControl::keysTyped, FPort,
                          [this](const QByteArray& bytes) { rtl::RunGuarded([this, &bytes] { SendToPort(bytes); }); });
}

void TTerminalControl::SendToPort(const QByteArray& bytes)
{
    // A closed port has nobody to talk to: keys typed then are dropped.
    if (FPort && FPort->Open())
        FPort->WritePortBlock(bytes.constData(), int32_t(bytes.size()));
}

void TTerminalControl::WriteBytes(const QByteArray& bytes)
{
    // The screen comes first, so bytes are shown even when the capture throws.
    FEmulator->Feed(bytes);
    WriteCapture(bytes);
}

void TTerminalControl::EraseTerminal() { FEmulator->Erase(); }

void TTerminalControl::SetCapture(TCaptureMode mode)
{
    // Setting the same mode again must not close the file, since reopening it under cmOn would
    // replace what was captured so far.
    if (mode == FCapture)
        return;
    CloseCapture();
    FCapture = mode;
}

void TTerminalControl::SetCaptureOrdinal(int mode)
{
    if (mode >= cmOff && mode <= cmAppend)
        SetCapture(TCaptureMode(mode));
}

void TTerminalControl::SetCaptureFile(const QString& fileName)
{
    if (fileName == FCaptureFile)
        return;
    // The mode stays as it is, so a running capture goes on in the new file with the next bytes.
    CloseCapture();
    FCaptureFile = fileName;
}

void TTerminalControl::WriteCapture(const QByteArray& bytes)
{
    if (FCapture == cmOff || bytes.isEmpty())
        return;
    if (!FCaptureStream.isOpen()) {
        // Opened in place, so that a link is followed and the file keeps its mode; what is
        // no regular file (a FIFO, a directory) is refused without waiting.
        int fd = -1;
        try {
            fd = OpenFileToWrite(forms::FileNameBytes(FCaptureFile), FCapture == cmAppend);
        } catch (const EFCreateError&) {
            // One report, not one per arriving block.
            FCapture = cmOff;
            throw;
        }
        // On success AutoCloseHandle hands fd to the stream, which closes it later. On failure it
        // still belongs to this method and is closed below.
        if (!FCaptureStream.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            const std::string reason = FCaptureStream.errorString().toStdString();
            ::close(fd);
            FCapture = cmOff;
            throw EFCreateError(FCaptureFile.toStdString(), reason);
        }
    }
    // Flushed at once, so the file holds what has arrived even if the program dies.
    if (FCaptureStream.write(bytes) != bytes.size() || !FCaptureStream.flush()) {
        // The reason is read before closing, which may reset the stream's error text.
        const std::string reason = FCaptureStream.errorString().toStdString();
        CloseCapture();
        FCapture = cmOff;
        throw EStreamError("Cannot write file \"" + FCaptureFile.toStdString() + "\". " + reason);
    }
}

// Leaves FCapture alone: while the mode is still on, the next bytes open the file again.
void TTerminalControl::CloseCapture()
{
    if (FCaptureStream.isOpen())
        FCaptureStream.close();
}

QSize TTerminalControl::CellSize() const
{
    const QFontMetrics metrics(font());
    // Each side is at least 1 because paintEvent divides by both.
    return QSize(qMax(1, metrics.horizontalAdvance(QLatin1Char('M'))), qMax(1, metrics.height()));
}

QSize TTerminalControl::sizeHint() const
{
    const QSize cell = CellSize();
    // A cell of 10 by 19 pixels with 80 columns and 24 rows asks for 800 by 456.
    return QSize(cell.width() * FEmulator->Cols(), cell.height() * FEmulator->Rows());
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
    // A key that sends nothing goes to the base class, which ignores it so that a parent widget
    // can have it.
    if (!FEmulator->HandleKey(*event))
        QWidget::keyPressEvent(event);
}

void TTerminalControl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), TVT100Emulator::DefaultBackground());
    const QSize cell = CellSize();
    const QFontMetrics metrics(font());
    // Only cells touching the exposed area are painted. With cells 19 high, an area from y 40 to
    // 59 covers rows 40 / 19 = 2 to 59 / 19 = 3; QRect's bottom is inclusive, so no rounding up is
    // needed.
    const int firstRow = qMax(0, event->rect().top() / cell.height());
    const int lastRow = qMin(FEmulator->Rows() - 1, event->rect().bottom() / cell.height());
    const int firstCol = qMax(0, event->rect().left() / cell.width());
    const int lastCol = qMin(FEmulator->Cols() - 1, event->rect().right() / cell.width());
    const TTerminalPos cursor = FEmulator->CursorPos();
    const bool showCursor = FEmulator->CursorVisible() && isEnabled();
    QFont cellFont = font();

    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            TTerminalCell content = FEmulator->Cell(row, col);
            // The swap works on a copy of the cell, so moving the cursor away needs only a
            // repaint.
            if (showCursor && row == cursor.Row && col == cursor.Col)
                std::swap(content.Foreground, content.Background);
            const QRect box(col * cell.width(), row * cell.height(), cell.width(), cell.height());
            if (content.Background != TVT100Emulator::DefaultBackground())
                painter.fillRect(box, content.Background);
            if (content.Text.isEmpty() || content.Text == QLatin1String(" "))
                continue;
            // Both attributes are set afresh for each cell, as cellFont still carries those of the
            // last one drawn. A bold widget font keeps every cell bold.
            cellFont.setBold(font().bold() || content.Bold);
            cellFont.setUnderline(content.Underline);
            painter.setFont(cellFont);
            painter.setPen(content.Foreground);
            // drawText takes the baseline, not the top of the box, hence the ascent.
            painter.drawText(box.left(), box.top() + metrics.ascent(), content.Text);
        }
    }
}
