#include "RegKey.h"

#include <QSettings>

#include <stdexcept>

// The registry stands in as one per-user INI file: a key is a group named
// by its root key and path, a value a key in it. INI files keep no types, so
// every integer value also has an entry "REG_DWORD" under the same name in
// the group "ValueTypes" (no root key is called that).
namespace {
const QString TypesGroup = QStringLiteral("ValueTypes/");
const QString DwordType = QStringLiteral("REG_DWORD");

bool Addressable(const QString& Name)
{
    return !Name.isEmpty() && !Name.contains(u'/') && !Name.contains(u'\\');
}
} // namespace

TRegKey::TRegKey(const QString& RootName)
    : m_Key(RootName)
    , m_Store(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
          QStringLiteral("Dravik Computer Systemen"), QStringLiteral("Tidel Ravor")))
{
}

TRegKey::~TRegKey() = default;

bool TRegKey::OpenKey(const QString& Name)
{
    if (!Addressable(Name))
        return false;
    m_Key += u'/' + Name;
    return true;
}

QVariant TRegKey::Read(const QString& Name) const
{
    const QString Key = m_Key + u'/' + Name;
    if (!Addressable(Name) || !m_Store->contains(Key))
        return {};
    QVariant Value = m_Store->value(Key);
    if (Value.typeId() == QMetaType::QString && m_Store->value(TypesGroup + Key) == DwordType) {
        bool Ok = false;
        const int Number = Value.toString().toInt(&Ok);
        if (Ok)
            return Number;
    }
    return Value;
}

void TRegKey::Write(const QString& Name, const QVariant& Value)
{
    if (!Addressable(Name))
        throw std::runtime_error("Invalid value name '" + Name.toStdString() + "'");
    const QString Key = m_Key + u'/' + Name;
    if (Value.typeId() == QMetaType::Int) {
        m_Store->setValue(Key, QString::number(Value.toInt()));
        m_Store->setValue(TypesGroup + Key, DwordType);
    } else {
        m_Store->setValue(Key, Value);
        m_Store->remove(TypesGroup + Key);
    }
    m_Store->sync();
    // A format error only says that unreadable lines of the file were dropped.
    if (m_Store->status() == QSettings::AccessError)
        throw std::runtime_error(
            "Cannot write '" + Name.toStdString() + "' to " + m_Store->fileName().toStdString());
}
