/*
 * Loads the application settings from one registry path, putting back a default for each value
 * that is missing, unreadable or unconvertible, and Save writes them back. Each value has a
 * conversion that sets its member from text.
 */
#include "RegInstUnit.h"

#include "zarnutil.h"

#include <exception>
#include <functional>
#include <string>

// The trailing backslash keeps the last piece when TInstellingen splits the path.
const QString TRegInst::KeyPath
    = QStringLiteral("HKEY_CURRENT_USER\\Software\\Dravik Computer Systemen\\Tidel Ravor\\");

namespace {
// Sets a field from a value's text; false when the text does not convert.
using TConversion = std::function<bool(const QString&)>;

QString BooleanText(bool Value)
{
    // These are the texts that Load's conversions read back as true and false.
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

TConversion UpperCaseTrue(bool& Field)
{
    // The lambda holds a reference, so Field must outlive it. "true" and "TRUE" set true, any
    // other text sets false, and the conversion never fails.
    return [&Field](const QString& Text) {
        Field = Text.toUpper() == u"TRUE";
        return true;
    };
}

TConversion Unchanged(QString& Field)
{
    // Any text is accepted, including the empty text a binary value reads as.
    return [&Field](const QString& Text) {
        Field = Text;
        return true;
    };
}

// Reads one value; a missing or unreadable one, or one whose text does not
// convert, is replaced by Default, which is written back.
void LoadValue(TInstellingen& Registry, const QString& Name, const QString& Default,
    const TConversion& Convert)
{
    try {
        const QVariant Value = Registry.ReadValue(Name);
        if (Value.isValid() && Convert(Value.toString()))
            return;
    } catch (const std::exception&) {
        // An unreadable value is replaced like a missing one.
    }
    // The default's conversion overwrites whatever a failed conversion left. "80x1" gets parsed as
    // 80 and then replaced by 8001.
    Convert(Default);
    Registry.WriteValue(Name, Default);
}
} // namespace

TRegInst::TRegInst()
{
    Load();
}

void TRegInst::Load()
{
    TInstellingen Registry(KeyPath);
    LoadValue(
        Registry, QStringLiteral("TESTMODE"), QStringLiteral("False"), UpperCaseTrue(m_TestMode));
    LoadValue(
        Registry, QStringLiteral("TIDEL_ID"), QStringLiteral("12345678"), Unchanged(m_TidelID));
    // Loopback, where the bundled simulated auction listens.
    LoadValue(Registry, QStringLiteral("MEZO_ADRES"), QStringLiteral("127.0.0.1"),
        Unchanged(m_MezoAdres));
    LoadValue(Registry, QStringLiteral("MEZO_POORT"), QStringLiteral("8001"),
        [this](const QString& Text) { return ParseDecimal(Text.toStdString(), m_MezoPoort); });
    LoadValue(Registry, QStringLiteral("TRANS_BESTAND"), QStringLiteral("Transactie.txt"),
        Unchanged(m_TransBestand));
    LoadValue(
        Registry, QStringLiteral("AUDIO_MODE"), QStringLiteral("True"), UpperCaseTrue(m_AudioMode));
    LoadValue(Registry, QStringLiteral("USE_INTERNET"), QStringLiteral("True"),
        [this](const QString& Text) {
            // Only the exact text "False" turns this off; "false" or "0" leave it on.
            m_UseInternet = Text != u"False";
            return true;
        });
    LoadValue(Registry, QStringLiteral("MEZO_CLUSTERID"), QStringLiteral("0101VE01"),
        Unchanged(m_MezoClusterID));
}

void TRegInst::Save()
{
    // Save writes every loaded value except TESTMODE, which keeps what the registry holds.
    // Booleans go out as "True" or "False" texts.
    TInstellingen Registry(KeyPath);
    Registry.WriteValue(QStringLiteral("TIDEL_ID"), m_TidelID);
    Registry.WriteValue(QStringLiteral("MEZO_ADRES"), m_MezoAdres);
    Registry.WriteValue(QStringLiteral("MEZO_POORT"), m_MezoPoort);
    Registry.WriteValue(QStringLiteral("TRANS_BESTAND"), m_TransBestand);
    Registry.WriteValue(QStringLiteral("AUDIO_MODE"), BooleanText(m_AudioMode));
    Registry.WriteValue(QStringLiteral("USE_INTERNET"), BooleanText(m_UseInternet));
    Registry.WriteValue(QStringLiteral("MEZO_CLUSTERID"), m_MezoClusterID);
}
