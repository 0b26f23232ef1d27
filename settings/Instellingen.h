#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class TRegKey;

// Registry accessor bound to one key path such as
// "HKEY_CURRENT_USER\Software\Vendor\Product\".
class TInstellingen {
public:
    explicit TInstellingen(const QString& KeyPath);
    ~TInstellingen();
    TInstellingen(const TInstellingen&) = delete;
    TInstellingen& operator=(const TInstellingen&) = delete;

    const QString& KeyPath() const { return m_KeyPath; }
    // The root key's handle value, e.g. 0x80000001 for HKEY_CURRENT_USER.
    std::uint32_t RootKey() const { return m_RootKey; }

    // Opens every piece of the path below its root key, creating what is
    // missing; false when a piece failed or the path has none.
    bool OpenPath();

    // Null when the value does not exist; a text value as QString, a 32-bit
    // integer value as int, a binary value as empty text. Throws
    // std::runtime_error for a value of any other kind.
    QVariant ReadValue(const QString& Name) const;
    // bool, short and int as a 32-bit integer (a bool as 1 or 0), QString as
    // text, float and double, QDate and QDateTime as binary. Throws
    // std::runtime_error for other types and when the store fails.
    void WriteValue(const QString& Name, const QVariant& Value);

private:
    QString m_KeyPath;
    std::uint32_t m_RootKey;
    std::unique_ptr<TRegKey> m_Key;
};
