#include "RegKey.h"

#include <QSettings>

#include <stdexcept>

// The registry keeps the value types itself: QSettings writes an int as a
// 32-bit integer value and a text as a string value.
namespace {
bool Addressable(const QString& Name)
{
    return !Name.isEmpty() && !Name.contains(u'/') && !Name.contains(u'\\');
}
} // namespace

TRegKey::TRegKey(const QString& RootName)
    : m_Key(RootName)
    , m_Store(std::make_unique<QSettings>(m_Key, QSettings::NativeFormat))
{
}

TRegKey::~TRegKey() = default;

bool TRegKey::OpenKey(const QString& Name)
{
    if (!Addressable(Name))
        return false;
    m_Key += u'\\' + Name;
    m_Store = std::make_unique<QSettings>(m_Key, QSettings::NativeFormat);
    return true;
}

QVariant TRegKey::Read(const QString& Name) const
{
    if (!Addressable(Name) || !m_Store->contains(Name))
        return {};
    return m_Store->value(Name);
}

void TRegKey::Write(const QString& Name, const QVariant& Value)
{
    if (!Addressable(Name))
        throw std::runtime_error("Invalid value name '" + Name.toStdString() + "'");
    m_Store->setValue(Name, Value);
    m_Store->sync();
    if (m_Store->status() == QSettings::AccessError)
        throw std::runtime_error(
            "Cannot write '" + Name.toStdString() + "' to " + m_Key.toStdString());
}
