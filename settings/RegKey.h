#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// One open key of the per-user registry. Values are texts (QString), 32-bit
// integers (int) or binary (QByteArray); Read gives a null QVariant for a
// missing value and some other type for a value of another kind.
class TRegKey {
public:
    explicit TRegKey(const QString& RootName);
    ~TRegKey();
    TRegKey(const TRegKey&) = delete;
    TRegKey& operator=(const TRegKey&) = delete;

    // Opens the subkey Name below the current key, creating it; false when
    // the store cannot address it.
    bool OpenKey(const QString& Name);

    QVariant Read(const QString& Name) const;
    // Throws std::runtime_error when the store cannot keep the value.
    void Write(const QString& Name, const QVariant& Value);

private:
    QString m_Key;
    std::unique_ptr<QSettings> m_Store;
};
