/*
 * Runs a terminal screen on libvterm. Feed decodes the device's bytes and gives them to the
 * library, whose callbacks note cursor moves, changes and answers in members; HandleKey adds key
 * codes to the same output buffer. Flush then emits bytesOut and screenChanged, so each method
 * that drives the library ends with it. Cell and RowText read the screen back for painting and for
 * text.
 */
#include "comm/terminal/VT100Emulator.h"

#include "comm/terminal/TerminalControl.h"

#include <QKeyEvent>

#include <vterm.h>

namespace {

constexpr unsigned char ENQ = 0x05;
constexpr char BS = 0x08;

// Received bytes 0x80..0xFF as the glyphs of the OEM code page 437.
// Laid out by hand: eight code points a row, as code page tables are printed.
// clang-format off
constexpr char16_t Cp437Upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

void AppendUtf8(QByteArray& out, char32_t c)
{
    // Codes from Cp437Upper go no higher than 0x25A0, so three bytes are enough. Byte 0x82 gives
    // 0x00E9 and becomes C3 A9; byte 0xB1 gives 0x2592 and becomes E2 96 92.
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

VTermColor RgbColor(const QColor& c)
{
    VTermColor color;
    vterm_color_rgb(&color, uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    return color;
}

struct TKeyMapping {
    int QtKey;
    VTermKey Key;
};

// Keys whose sequences the library chooses, since they can depend on modes the device has set. A
// key that is not listed here or handled earlier in HandleKey is sent by its text.
constexpr TKeyMapping KeyTable[] = {
    {Qt::Key_Return, VTERM_KEY_ENTER},  {Qt::Key_Enter, VTERM_KEY_ENTER},
    {Qt::Key_Tab, VTERM_KEY_TAB},       {Qt::Key_Escape, VTERM_KEY_ESCAPE},
    {Qt::Key_Up, VTERM_KEY_UP},         {Qt::Key_Down, VTERM_KEY_DOWN},
    {Qt::Key_Left, VTERM_KEY_LEFT},     {Qt::Key_Right, VTERM_KEY_RIGHT},
    {Qt::Key_Insert, VTERM_KEY_INS},    {Qt::Key_Delete, VTERM_KEY_DEL},
    {Qt::Key_Home, VTERM_KEY_HOME},     {Qt::Key_End, VTERM_KEY_END},
    {Qt::Key_PageUp, VTERM_KEY_PAGEUP}, {Qt::Key_PageDown, VTERM_KEY_PAGEDOWN},
};

VTermModifier ToVTermModifier(Qt::KeyboardModifiers modifiers)
{
    // Modifiers other than Shift, Ctrl and Alt are dropped.
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    if (modifiers & Qt::AltModifier)
        mod |= VTERM_MOD_ALT;
    return VTermModifier(mod);
}

} // namespace

// The library's handles. Screen and State belong to Term and are freed with it.
struct TVT100Emulator::TVTerm {
    VTerm* Term = nullptr;
    VTermScreen* Screen = nullptr;
    VTermState* State = nullptr;
};

// Functions the library calls while it is working; user is the emulator given at registration.
// They only record what happened and emit nothing, because the library must not be entered again
// from inside a call.
struct TVTermCallbacks {
    static TVT100Emulator* Self(void* user) { return static_cast<TVT100Emulator*>(user); }

    static int Damage(VTermRect, void* user)
    {
        // The damaged area is not kept: any change leads to a repaint of the whole widget.
        Self(user)->FChanged = true;
        return 1;
    }
    static int MoveCursor(VTermPos pos, VTermPos, int visible, void* user)
    {
        TVT100Emulator* self = Self(user);
        self->FCursor = {pos.row, pos.col};
        self->FCursorVisible = visible != 0;
        self->FChanged = true;
        return 1;
    }
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            Self(user)->FCursorVisible = value->boolean != 0;
            Self(user)->FChanged = true;
        }
        return 1;
    }
    // A VT100 answers ENQ with its answerback message; the library leaves that to us.
    static int Control(unsigned char control, void* user)
    {
        // 0 tells the library that the control was not handled.
        if (control != ENQ)
            return 0;
        Self(user)->FPendingOut.append(Self(user)->FAnswerback.toLatin1());
        return 1;
    }
    // Receives the library's answers to the device as well as the codes it makes for keys, in the
    // order they arise.
    static void Output(const char* bytes, size_t length, void* user)
    {
        Self(user)->FPendingOut.append(bytes, qsizetype(length));
    }
};

namespace {

// The entries are matched by position, so their order must follow the library's struct.
const VTermScreenCallbacks ScreenCallbacks = {
    &TVTermCallbacks::Damage,
    nullptr, // moverect: let the library turn moves into damage
    &TVTermCallbacks::MoveCursor,
    &TVTermCallbacks::SetTermProp,
    nullptr, // bell
    nullptr, // resize
    nullptr, // sb_pushline: no scrollback
    nullptr, // sb_popline
};

// Consulted only for what the library does not handle itself; ENQ arrives this way.
const VTermParserCallbacks ScreenFallbacks = {
    nullptr, &TVTermCallbacks::Control, nullptr, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

TVT100Emulator::TVT100Emulator(QObject* parent, int rows, int cols)
    : QObject(parent)
    , FVt(new TVTerm)
    , FRows(rows)
    , FCols(cols)
{
    FVt->Term = vterm_new(FRows, FCols);
    // The device's bytes are decoded here, and only whole UTF-8 sequences reach the library.
    vterm_set_utf8(FVt->Term, 1);
    vterm_output_set_callback(FVt->Term, &TVTermCallbacks::Output, this);
    FVt->State = vterm_obtain_state(FVt->Term);
    FVt->Screen = vterm_obtain_screen(FVt->Term);
    vterm_screen_set_callbacks(FVt->Screen, &ScreenCallbacks, this);
    vterm_screen_set_unrecognised_fallbacks(FVt->Screen, &ScreenFallbacks, this);
    // Damage is now merged and held back until vterm_screen_flush_damage is called, which is why
    // Feed and Erase call it before Flush.
    vterm_screen_set_damage_merge(FVt->Screen, VTERM_DAMAGE_SCROLL);
    // Colours first: the reset paints every blank cell with them.
    const VTermColor fg = RgbColor(DefaultForeground());
    const VTermColor bg = RgbColor(DefaultBackground());
    vterm_state_set_default_colors(FVt->State, &fg, &bg);
    // Bold text in one of the eight basic colours takes the bright variant.
    vterm_state_set_bold_highbright(FVt->State, 1);
    vterm_screen_reset(FVt->Screen, 1);
}

TVT100Emulator::~TVT100Emulator()
{
    // The control must let go first: it switches to its built-in emulator and so no longer reads
    // cells from the screen freed below.
    if (TTerminalControl* terminal = Terminal())
        terminal->DetachEmulator(this);
    vterm_free(FVt->Term);
    delete FVt;
}

TTerminalControl* TVT100Emulator::Terminal() const { return FTerminal; }

void TVT100Emulator::SetTerminal(TTerminalControl* terminal)
{
    // The control's SetEmulator does the whole exchange and reports back through AttachTerminal,
    // so both sides change together. For a built-in emulator that is in use, null changes nothing.
    if (terminal)
        terminal->SetEmulator(this);
    else if (FTerminal)
        FTerminal->SetEmulator(nullptr);
}

void TVT100Emulator::Feed(const QByteArray& bytes)
{
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // Each byte is decoded alone, so a block may end anywhere. Bytes from 0x80 up become one
        // code page 437 character or, with FDisplayUpperASCII off, are left out.
        if (value < 0x80)
            decoded.append(byte);
        else if (FDisplayUpperASCII)
            AppendUtf8(decoded, Cp437Upper[value - 0x80]);
    }
    vterm_input_write(FVt->Term, decoded.constData(), size_t(decoded.size()));
    vterm_screen_flush_damage(FVt->Screen);
    Flush();
}

bool TVT100Emulator::HandleKey(const QKeyEvent& event)
{
    const VTermModifier mod = ToVTermModifier(event.modifiers());
    // The order of the tests matters: Backspace and the control characters are settled before the
    // table and the text. F2 gives function key 2, and CTRL+C gives 0x43 & 0x1F = 0x03.
    const int key = event.key();
    if (key == Qt::Key_Backspace) {
        // The VT100's BACKSPACE key sends BS, not DEL.
        FPendingOut.append(BS);
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F4) {
        // PF1..PF4 sit where F1..F4 are.
        vterm_keyboard_key(FVt->Term, VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1)), mod);
    } else if ((mod & VTERM_MOD_CTRL) && key >= Qt::Key_At && key <= Qt::Key_Underscore) {
        // CTRL with @, A..Z, [, \, ], ^ or _ sends the matching C0 control.
        FPendingOut.append(char(key & 0x1F));
    } else {
        bool mapped = false;
        for (const TKeyMapping& entry : KeyTable) {
            if (entry.QtKey == key) {
                // The library answers at once through Output, so its bytes are in FPendingOut when
                // this returns.
                vterm_keyboard_key(FVt->Term, entry.Key, mod);
                mapped = true;
                break;
            }
        }
        if (!mapped) {
            // Printable text goes out as Latin-1 bytes; characters beyond it have no byte.
            for (const QChar ch : event.text()) {
                // Shift is already part of the character, so only Alt is passed on. A character at
                // 0xE9 goes out as that one byte; one at 0x20AC is skipped, as are control codes
                // in the text.
                const char16_t code = ch.unicode();
                if (code >= 0x20 && code < 0x7F)
                    vterm_keyboard_unichar(FVt->Term, code, VTermModifier(mod & VTERM_MOD_ALT));
                else if (code >= 0xA0 && code <= 0xFF)
                    FPendingOut.append(char(code));
            }
        }
    }
    // This has to be read before Flush empties the buffer. False means that the key produced
    // nothing and the widget may pass it on.
    const bool sent = !FPendingOut.isEmpty();
    Flush();
    return sent;
}

void TVT100Emulator::Erase()
{
    // The first sequence clears the screen, the second moves the cursor to the top left. The
    // length leaves out the terminating zero.
    static const char eraseAndHome[] = "\x1b[2J\x1b[H";
    vterm_input_write(FVt->Term, eraseAndHome, sizeof eraseAndHome - 1);
    vterm_screen_flush_damage(FVt->Screen);
    FChanged = true;
    Flush();
}

void TVT100Emulator::Flush()
{
    // Signals go out only after the library has returned, so a receiver may feed us again.
    if (!FPendingOut.isEmpty()) {
        // The bytes are copied and the buffer cleared before the signal: a receiver that feeds the
        // emulator again would otherwise send them a second time. FChanged is reset before its
        // signal for the same reason.
        const QByteArray out = FPendingOut;
        FPendingOut.clear();
        emit bytesOut(out);
    }
    if (FChanged) {
        FChanged = false;
        emit screenChanged();
    }
}

QString TVT100Emulator::RowText(int row) const
{
    QString text;
    for (int col = 0; col < FCols; ++col) {
        const QString cellText = Cell(row, col).Text;
        // Empty cells count as blanks so that later text keeps its column. Trailing blanks are cut
        // afterwards, so an empty row, or one outside the screen, gives an empty text.
        text += cellText.isEmpty() ? QStringLiteral(" ") : cellText;
    }
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QColor TVT100Emulator::ToQColor(const void* vtermColor) const
{
    // The conversion writes into its argument, so it works on a copy. Indexed and default colours
    // come out as RGB, which makes reading the rgb fields valid.
    VTermColor color = *static_cast<const VTermColor*>(vtermColor);
    vterm_screen_convert_color_to_rgb(FVt->Screen, &color);
    return QColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

TTerminalCell TVT100Emulator::Cell(int row, int col) const
{
    TTerminalCell result;
    result.Foreground = DefaultForeground();
    result.Background = DefaultBackground();
    VTermScreenCell cell;
    // A position outside the screen gives an empty cell in the default colours, so callers need no
    // range check.
    if (row < 0 || row >= FRows || col < 0 || col >= FCols ||
        !vterm_screen_get_cell(FVt->Screen, VTermPos{row, col}, &cell))
        return result;
    // A cell can hold a base character followed by combining ones; a zero ends the list unless the
    // cell is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        const char32_t code = cell.chars[i];
        result.Text += QString::fromUcs4(&code, 1);
    }
    result.Foreground = ToQColor(&cell.fg);
    result.Background = ToQColor(&cell.bg);
    // Reverse video is resolved here, so a caller paints the two colours as given. The cursor's
    // swap in paintEvent comes on top, which keeps it visible on reversed text.
    if (cell.attrs.reverse)
        std::swap(result.Foreground, result.Background);
    result.Bold = cell.attrs.bold != 0;
    result.Underline = cell.attrs.underline != 0;
    return result;
}
