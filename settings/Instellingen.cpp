/*
 * Maps a backslash-separated registry path and QVariant values onto a TRegKey. The constructor
 * takes the root key from the path's first piece and opens each further piece in turn. ReadValue
 * narrows what the key returns to null, text or int. WriteValue stores integers as 32-bit values,
 * and floating numbers and dates as eight little-endian bytes of a double. The key starts at the
 * default root, so m_Key is never null even when OpenPath fails.
 */
#include "Instellingen.h"

#include "RegKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QtEndian>

#include <array>
#include <stdexcept>

namespace {
// The root handles count up from here in RootKeyNames order; index 1 gives the default 0x80000001.
constexpr std::uint32_t FirstRootKey = 0x80000000;
constexpr std::uint32_t DefaultRootKey = 0x80000001;
constexpr std::array RootKeyNames
    = { "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
          "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA" };

QString RootKeyName(std::uint32_t RootKey)
{
    return QString::fromLatin1(RootKeyNames[RootKey - FirstRootKey]);
}

// "HKEY_LOCAL_MACHINE" gives 0x80000002. Unknown names give the default root.
std::uint32_t RootKeyByName(const QString& Name)
{
    for (std::size_t Index = 0; Index < RootKeyNames.size(); ++Index) {
        if (Name == QLatin1String(RootKeyNames[Index]))
            return FirstRootKey + static_cast<std::uint32_t>(Index);
    }
    return DefaultRootKey;
}

// The pieces that end at a backslash, without the empty ones.
QStringList PathPieces(const QString& KeyPath)
{
    // "A\B\" splits into "A", "B" and "", and dropping the last piece leaves "A", "B". "A\B" would
    // leave only "A", and an empty path leaves nothing.
    QStringList Pieces = KeyPath.split(u'\\');
    Pieces.removeLast();
    Pieces.removeAll(QString());
    return Pieces;
}

QByteArray FloatBytes(double Value)
{
    QByteArray Bytes(sizeof(double), Qt::Uninitialized);
    // Eight bytes, least significant first, whatever the host order.
    qToLittleEndian(Value, Bytes.data());
    return Bytes;
}

// Days since 30 December 1899, the fraction being the time of day.
double DateTimeValue(const QDateTime& Value)
{
    constexpr double MillisecondsPerDay = 86400000.0;
    // 31 December 1899 at noon gives 1 + 43200000 / 86400000 = 1.5.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(Value.date()))
        + Value.time().msecsSinceStartOfDay() / MillisecondsPerDay;
}
} // namespace

TInstellingen::TInstellingen(const QString& KeyPath)
    : m_KeyPath(KeyPath)
    , m_RootKey(DefaultRootKey)
    , m_Key(std::make_unique<TRegKey>(RootKeyName(m_RootKey)))
{
    OpenPath();
}

TInstellingen::~TInstellingen() = default;

bool TInstellingen::OpenPath()
{
    const QStringList Pieces = PathPieces(m_KeyPath);
    if (Pieces.isEmpty())
        return false;
    m_RootKey = RootKeyByName(Pieces.first());
    // The key starts again at the root, so a repeated OpenPath does not nest below the last key. A
    // failing piece returns false with the key left at the last piece opened.
    m_Key = std::make_unique<TRegKey>(RootKeyName(m_RootKey));
    for (qsizetype Index = 1; Index < Pieces.size(); ++Index) {
        if (!m_Key->OpenKey(Pieces[Index]))
            return false;
    }
    return true;
}

QVariant TInstellingen::ReadValue(const QString& Name) const
{
    const QVariant Value = m_Key->Read(Name);
    switch (Value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QString:
    case QMetaType::Int:
        return Value;
    case QMetaType::QByteArray:
        // A binary value reads as empty text, not as its bytes.
        return QString();
    default:
        throw std::runtime_error("Invalid data type for '" + Name.toStdString() + "'");
    }
}

void TInstellingen::WriteValue(const QString& Name, const QVariant& Value)
{
    switch (Value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Bool:
        // A bool is stored as 1 or 0.
        return m_Key->Write(Name, Value.toInt());
    case QMetaType::Float:
    case QMetaType::Double:
        return m_Key->Write(Name, FloatBytes(Value.toDouble()));
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        // A QDate passes through toDateTime at midnight, so it stores a whole number of days.
        return m_Key->Write(Name, FloatBytes(DateTimeValue(Value.toDateTime())));
    case QMetaType::QString:
        return m_Key->Write(Name, Value);
    default:
        throw std::runtime_error("This DataType can not be stored in the registry");
    }
}
