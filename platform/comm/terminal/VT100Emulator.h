#pragma once
// The VT100 screen behind a terminal control: the device's bytes go in, the screen's
// cells, colours and cursor come out, and so do the bytes the terminal answers with
// (typed keys, the ENQ answerback, status reports).

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QString>

class QKeyEvent;
class TTerminalControl;

struct TTerminalPos {
    int Row = 0;
    int Col = 0;
};

struct TTerminalCell {
    QString Text;      // empty for a blank cell
    QColor Foreground; // reverse video already applied
    QColor Background;
    bool Bold = false;
    bool Underline = false;
};

class TVT100Emulator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Answerback READ Answerback WRITE SetAnswerback)
    Q_PROPERTY(bool DisplayUpperASCII READ DisplayUpperASCII WRITE SetDisplayUpperASCII)

public:
    static constexpr int DefaultRows = 24;
    static constexpr int DefaultCols = 80;

    explicit TVT100Emulator(QObject* parent = nullptr, int rows = DefaultRows, int cols = DefaultCols);
    ~TVT100Emulator() override;

    // Sent to the device, as Latin-1 bytes, when it sends ENQ (0x05).
    QString Answerback() const { return FAnswerback; }
    void SetAnswerback(const QString& text) { FAnswerback = text; }

    // False: received bytes above 127 are not shown at all (no glyph, the cursor stays).
    // True: they are shown as the glyphs of the OEM code page 437.
    bool DisplayUpperASCII() const { return FDisplayUpperASCII; }
    void SetDisplayUpperASCII(bool on) { FDisplayUpperASCII = on; }

    // The control that shows this screen; the control is told so as well.
    TTerminalControl* Terminal() const;
    void SetTerminal(TTerminalControl* terminal);

    // Bytes from the device.
    void Feed(const QByteArray& bytes);
    // Translates a key press into what a VT100 keyboard sends; false when the key sends
    // nothing.
    bool HandleKey(const QKeyEvent& event);
    // Clears the whole screen and puts the cursor home.
    void Erase();

    int Rows() const { return FRows; }
    int Cols() const { return FCols; }
    // The text of a row without its trailing blanks.
    QString RowText(int row) const;
    TTerminalCell Cell(int row, int col) const;
    TTerminalPos CursorPos() const { return FCursor; }
    bool CursorVisible() const { return FCursorVisible; }

    // The colours of a cell that nothing has coloured.
    static QColor DefaultForeground() { return QColor(Qt::white); }
    static QColor DefaultBackground() { return QColor(Qt::black); }

signals:
    // The screen or the cursor changed; raised once per Feed, Erase or key.
    void screenChanged();
    // Bytes the terminal sends to the device.
    void bytesOut(const QByteArray& bytes);

private:
    friend struct TVTermCallbacks;
    friend class TTerminalControl;
    void AttachTerminal(TTerminalControl* terminal) { FTerminal = terminal; }
    void Flush();
    QColor ToQColor(const void* vtermColor) const;

    struct TVTerm;
    TVTerm* FVt;
    int FRows;
    int FCols;
    QString FAnswerback;
    bool FDisplayUpperASCII = false;
    TTerminalControl* FTerminal = nullptr;
    TTerminalPos FCursor;
    bool FCursorVisible = true;
    bool FChanged = false;
    QByteArray FPendingOut;
};
