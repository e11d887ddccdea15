#pragma once
// A terminal on the screen: paints its emulator's cells and cursor, takes the device's
// bytes through WriteBytes and hands out what the terminal sends through keysTyped. Bound
// to a port it reads through the port's terminal channel and writes typed keys to it.

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "comm/ComPort.h"

class TVT100Emulator;

enum TCaptureMode : uint8_t { cmOff, cmOn, cmAppend };

class TTerminalControl : public QWidget {
    Q_OBJECT
    // Stored as its ordinal 0..2; other values are ignored.
    Q_PROPERTY(int Capture READ CaptureOrdinal WRITE SetCaptureOrdinal)
    Q_PROPERTY(QString CaptureFile READ CaptureFile WRITE SetCaptureFile)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(bool Scrollback READ Scrollback)

public:
    explicit TTerminalControl(QWidget* parent = nullptr);
    ~TTerminalControl() override;

    // Received bytes: shown, and written to the capture file while capture is on.
    // Raises EFCreateError when the capture file cannot be opened; capture is then off.
    void WriteBytes(const QByteArray& bytes);

    // The port the terminal talks through (not owned); nullptr unbinds it.
    TComPort* ComPort() const { return FPort; }
    void SetComPort(TComPort* port);

    // Never null: without one of its own the control uses a built-in emulator.
    TVT100Emulator* Emulator() const { return FEmulator; }
    // Not owned; nullptr goes back to the built-in emulator.
    void SetEmulator(TVT100Emulator* emulator);

    // cmOn replaces the file, cmAppend adds to it. The file is opened when the first
    // bytes arrive, so the mode and the file name may be set in either order; a change of
    // either closes the current file. cmOff closes it.
    TCaptureMode Capture() const { return FCapture; }
    void SetCapture(TCaptureMode mode);
    int CaptureOrdinal() const { return int(FCapture); }
    void SetCaptureOrdinal(int mode);
    QString CaptureFile() const { return FCaptureFile; }
    void SetCaptureFile(const QString& fileName);

    QFont Font() const { return font(); }
    void SetFont(const QFont& newFont);
    static QFont DefaultFont();

    bool Scrollback() const { return false; }

    void EraseTerminal();

    QSize sizeHint() const override;
    QSize CellSize() const;

signals:
    // Everything the terminal sends: typed keys and the emulator's answers.
    void keysTyped(const QByteArray& bytes);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TVT100Emulator;
    void DetachEmulator(TVT100Emulator* emulator);
    void ConnectEmulator();
    void WriteCapture(const QByteArray& bytes);
    void CloseCapture();
    void SendToPort(const QByteArray& bytes);

    TVT100Emulator* FOwnEmulator;
    TVT100Emulator* FEmulator;
    QPointer<TComPort> FPort;
    QMetaObject::Connection FKeysToPort;
    TCaptureMode FCapture = cmOff;
    QString FCaptureFile = QStringLiteral("TERMINAL.CAP");
    QFile FCaptureStream;
};
