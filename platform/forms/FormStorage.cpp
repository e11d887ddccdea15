#include "forms/FormStorage.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <limits>

#include "forms/FileNames.h"
#include "rtl/Guard.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace {

constexpr int StateNormal = 0;
constexpr int StateMaximized = 2;

bool IsIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

template <class T>
bool Fits(qlonglong value)
{
    return value >= qlonglong(std::numeric_limits<T>::min()) &&
        (value < 0 || qulonglong(value) <= qulonglong(std::numeric_limits<T>::max()));
}

bool FitsIntegerType(qlonglong value, int typeId)
{
    switch (typeId) {
    case QMetaType::Int: return Fits<int>(value);
    case QMetaType::UInt: return Fits<unsigned>(value);
    case QMetaType::Short: return Fits<short>(value);
    case QMetaType::UShort: return Fits<unsigned short>(value);
    case QMetaType::Char: return Fits<char>(value);
    case QMetaType::SChar: return Fits<signed char>(value);
    case QMetaType::UChar: return Fits<unsigned char>(value);
    case QMetaType::Long: return Fits<long>(value);
    case QMetaType::ULong: return Fits<unsigned long>(value);
    case QMetaType::LongLong: return true;
    case QMetaType::ULongLong: return value >= 0;
    default: return false;
    }
}

bool ParseBool(const QString& text, bool& value)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
        value = true;
    else if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        value = false;
    else
        return false;
    return true;
}

// The stored text as a value of the property's type; false when it does not fit.
bool ValueFromText(const QString& text, const QMetaProperty& property, QVariant& value)
{
    const int typeId = property.metaType().id();
    if (property.isEnumType()) {
        const QMetaEnum enumerator = property.enumerator();
        bool ok = false;
        int number = enumerator.keyToValue(text.trimmed().toLatin1().constData(), &ok);
        // The key name is tried first. A plain number is the fallback and counts only when the
        // enumeration has a key for it.
        if (!ok) {
            number = text.trimmed().toInt(&ok);
            ok = ok && enumerator.valueToKey(number) != nullptr;
        }
        if (!ok)
            return false;
        value = QVariant(number);
        return value.convert(property.metaType());
    }
    if (typeId == QMetaType::Bool) {
        bool flag = false;
        if (!ParseBool(text, flag))
            return false;
        value = QVariant(flag);
        return true;
    }
    if (IsIntegerType(typeId)) {
        bool ok = false;
        const qlonglong number = text.trimmed().toLongLong(&ok);
        // The range is checked before the conversion, so that 70000 for a short property is
        // refused instead of being narrowed to some other number.
        if (!ok || !FitsIntegerType(number, typeId))
            return false;
        value = QVariant(number);
        return value.convert(property.metaType());
    }
    if (typeId == QMetaType::QFont) {
        QFont font;
        if (!font.fromString(text))
            return false;
        value = QVariant::fromValue(font);
        return true;
    }
    if (typeId == QMetaType::QString) {
        value = QVariant(text);
        return true;
    }
    // Other types rely on QVariant's own conversion, whose result tells whether the text was
    // usable; "abc" for a double is refused.
    value = QVariant(text);
    return value.convert(property.metaType());
}

// The counterpart of ValueFromText. Enumerations are written by key name, so an entry keeps its
// meaning if the numbers behind the keys change; a value without a single key is written as a
// number.
QString TextFromValue(const QVariant& value, const QMetaProperty& property)
{
    if (property.isEnumType()) {
        const char* key = property.enumerator().valueToKey(value.toInt());
        return key ? QString::fromLatin1(key) : QString::number(value.toInt());
    }
    if (property.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (property.metaType().id() == QMetaType::QFont)
        return value.value<QFont>().toString();
    return value.toString();
}

// A setter may refuse a value by raising, or by keeping or narrowing it; in each case the
// value in force before stays.
void WriteProperty(QObject* object, const QMetaProperty& property, const QVariant& value)
{
    const QVariant before = property.read(object);
    const bool checkBack =
        property.metaType().id() == QMetaType::Bool || property.isEnumType() || IsIntegerType(property.metaType().id());
    try {
        if (!property.write(object, value))
            return;
        if (checkBack && property.read(object) != value)
            property.write(object, before);
    } catch (const std::exception&) {
        try {
            property.write(object, before);
        } catch (const std::exception&) {
        }
    }
}

// A window's place and size, wide enough for any stored value and the sums made of them.
struct TPlacement {
    qint64 Left, Top, Width, Height;
};

// How much of [begin, begin + length) lies in [areaBegin, areaBegin + areaLength).
qint64 Overlap(qint64 begin, qint64 length, qint64 areaBegin, qint64 areaLength)
{
    return std::max<qint64>(0, std::min(begin + length, areaBegin + areaLength) - std::max(begin, areaBegin));
}

// How far [begin, begin + length) lies outside [areaBegin, areaBegin + areaLength).
qint64 Gap(qint64 begin, qint64 length, qint64 areaBegin, qint64 areaLength)
{
    return std::max<qint64>({0, areaBegin - (begin + length), begin - (areaBegin + areaLength)});
}

// A place mostly off every screen (one since unplugged, a hand-edited value) would open the
// window where no one can see it: it is brought onto the screen nearest to it, cut to that
// screen's size and moved the shortest way. At least half of the window on the screens is
// left where the user put it.
TPlacement PlacementOnScreen(const TPlacement& stored)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    qint64 visible = 0;
    QRect nearest;
    qint64 nearestOverlap = -1;
    qint64 nearestGap = 0;
    for (const QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        const qint64 overlap = Overlap(stored.Left, stored.Width, area.x(), area.width()) *
            Overlap(stored.Top, stored.Height, area.y(), area.height());
        const qint64 gap = Gap(stored.Left, stored.Width, area.x(), area.width()) +
            Gap(stored.Top, stored.Height, area.y(), area.height());
        visible += overlap;
        if (overlap > nearestOverlap || (overlap == nearestOverlap && gap < nearestGap)) {
            nearest = area;
            nearestOverlap = overlap;
            nearestGap = gap;
        }
    }
    if (screens.isEmpty() || 2 * visible >= stored.Width * stored.Height)
        return stored;
    TPlacement placed;
    placed.Width = std::min<qint64>(stored.Width, nearest.width());
    placed.Height = std::min<qint64>(stored.Height, nearest.height());
    placed.Left = std::clamp<qint64>(stored.Left, nearest.x(), nearest.x() + nearest.width() - placed.Width);
    placed.Top = std::clamp<qint64>(stored.Top, nearest.y(), nearest.y() + nearest.height() - placed.Height);
    return placed;
}

int PropertyIndex(const QObject* object, const QString& name)
{
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        if (name.compare(QLatin1String(meta->property(i).name()), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

TFormStorage::TFormStorage(QWidget* form) : QObject(form), FForm(form)
{
    setObjectName(QStringLiteral("FormStorage1"));
    FForm->installEventFilter(this);
    // A dialog is written when it finishes: accepting or rejecting it closes it without a
    // close event, and a close event on it rejects it, so it is written once either way.
    if (auto* dialog = qobject_cast<QDialog*>(FForm)) {
        connect(dialog, &QDialog::finished, this, [this] {
            if (Active)
                rtl::RunGuarded([this] { SaveFormPlacement(); });
        });
    }
}

QString TFormStorage::IniSection() const
{
    return FIniSection.isEmpty() ? QString::fromLatin1(FForm->metaObject()->className()) : FIniSection;
}

QString TFormStorage::FileInUse() const { return FIniFileName.isEmpty() ? DefaultIniFileName() : FIniFileName; }

QString TFormStorage::DefaultIniFileName()
{
    // Only the last extension is dropped: "tool.v2.exe" gives "tool.v2.INI".
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(program + QLatin1String(".INI"));
}

QObject* TFormStorage::FindStoredObject(const QString& name) const
{
    if (name.compare(FForm->objectName(), Qt::CaseInsensitive) == 0)
        return FForm;
    const QList<QObject*> all = FForm->findChildren<QObject*>();
    for (QObject* object : all) {
        if (name.compare(object->objectName(), Qt::CaseInsensitive) == 0)
            return object;
    }
    return nullptr;
}

void TFormStorage::RestoreFormPlacement()
{
    TIniFile ini;
    try {
        ini.LoadFromFile(forms::FileNameBytes(FileInUse()));
    } catch (const EFOpenError&) {
        // An unreadable file is like a missing one here; writing it reports the reason.
        return;
    }
    const std::string section = IniSection().toStdString();
    auto read = [&](const QString& name, QString& text) {
        std::string value;
        if (!ini.ReadString(section, name.toStdString(), value))
            return false;
        // A stored file name reaches the system with its bytes, UTF-8 or not.
        text = forms::FileNameFromBytes(value);
        return true;
    };
    auto readInt = [&](const char* name, bool& ok) {
        QString text;
        ok = read(QLatin1String(name), text);
        return ok ? text.toInt(&ok) : 0;
    };

    if (StorePlacement) {
        bool okLeft = false, okTop = false, okWidth = false, okHeight = false;
        const int left = readInt("Left", okLeft);
        const int top = readInt("Top", okTop);
        const int width = readInt("Width", okWidth);
        const int height = readInt("Height", okHeight);
        const bool placed = okLeft && okTop;
        const bool sized = okWidth && okHeight && width > 0 && height > 0;
        if (placed || sized) {
            const TPlacement shown =
                PlacementOnScreen({placed ? left : FForm->x(), placed ? top : FForm->y(),
                                   sized ? width : FForm->width(), sized ? height : FForm->height()});
            FForm->move(int(shown.Left), int(shown.Top));
            FForm->resize(int(shown.Width), int(shown.Height));
        }
        bool okState = false;
        const int state = readInt("State", okState);
        if (okState && state == StateMaximized)
            FForm->setWindowState(FForm->windowState() | Qt::WindowMaximized);
        else if (okState && state == StateNormal)
            FForm->setWindowState(FForm->windowState() & ~Qt::WindowMaximized);
    }

    for (const QString& entry : StoredProps) {
        QString stored;
        const int dot = entry.indexOf(QLatin1Char('.'));
        if (dot < 0 || !read(entry, stored))
            continue;
        QObject* object = FindStoredObject(entry.left(dot));
        const int index = object ? PropertyIndex(object, entry.mid(dot + 1)) : -1;
        if (index < 0)
            continue;
        const QMetaProperty property = object->metaObject()->property(index);
        QVariant value;
        if (property.isWritable() && ValueFromText(stored, property, value))
            WriteProperty(object, property, value);
    }
}

void TFormStorage::SaveFormPlacement()
{
    const std::string fileName = forms::FileNameBytes(FileInUse());
    // The default folder may not exist yet on a fresh account.
    if (FIniFileName.isEmpty())
        QDir().mkpath(QFileInfo(FileInUse()).absolutePath());
    TIniFile ini;
    ini.LoadFromFile(fileName);
    const std::string section = IniSection().toStdString();
    auto write = [&](const QString& name, const QString& text) {
        // A value no line can give back (one with a line break) leaves what was stored.
        ini.WriteString(section, name.toStdString(), forms::FileNameBytes(text));
    };
    if (StorePlacement) {
        const bool maximized = FForm->isMaximized();
        const QRect normal = maximized ? FForm->normalGeometry() : QRect(FForm->pos(), FForm->size());
        write(QStringLiteral("Left"), QString::number(normal.x()));
        write(QStringLiteral("Top"), QString::number(normal.y()));
        write(QStringLiteral("Width"), QString::number(normal.width()));
        write(QStringLiteral("Height"), QString::number(normal.height()));
        write(QStringLiteral("State"), QString::number(maximized ? StateMaximized : StateNormal));
    }
    for (const QString& entry : StoredProps) {
        const int dot = entry.indexOf(QLatin1Char('.'));
        QObject* object = dot < 0 ? nullptr : FindStoredObject(entry.left(dot));
        const int index = object ? PropertyIndex(object, entry.mid(dot + 1)) : -1;
        if (index < 0)
            continue;
        const QMetaProperty property = object->metaObject()->property(index);
        write(entry, TextFromValue(property.read(object), property));
    }
    ini.SaveToFile(fileName);
}

bool TFormStorage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FForm && Active) {
        // A window coming back from the task bar is not shown anew.
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            rtl::RunGuarded([this] {
                RestoreFormPlacement();
                if (OnRestorePlacement)
                    OnRestorePlacement();
            });
        } else if (event->type() == QEvent::Close && !qobject_cast<QDialog*>(FForm)) {
            rtl::RunGuarded([this] { SaveFormPlacement(); });
        }
    }
    return QObject::eventFilter(watched, event);
}
