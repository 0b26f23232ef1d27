/*
 * Tests TInstellingen, which maps a backslash-separated registry path onto groups of a per-user
 * INI file, and TRegInst, which loads typed settings from that store when constructed and writes
 * them back with Save. Each test points QSettings at a fresh temporary directory and writes values
 * or a hand-made INI. Many tests then copy the file to a new directory, so the next read comes
 * from disk. Values are compared through Text, which includes the type name, so an int and a
 * string of the same digits differ.
 */
#include "RegInstUnit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Lets GoogleTest print QString values as quoted text in failure messages.
void PrintTo(const QString& Value, std::ostream* Out)
{
    *Out << '"' << Value.toStdString() << '"';
}

namespace {
const QString Section = QStringLiteral("HKEY_CURRENT_USER");
const QString SettingsKey = QStringLiteral("Software/Dravik Computer Systemen/Tidel Ravor");
// The same key as QSettings spells it inside the file.
const QByteArray EscapedKey = "Software\\Dravik%20Computer%20Systemen\\Tidel%20Ravor\\";

std::string Text(const QVariant& Value)
{
    // The type name prefix makes "int(8001)" and "QString(8001)" unequal, so a value that kept its
    // text but lost its type fails the comparison.
    return QString("%1(%2)").arg(Value.metaType().name(), Value.toString()).toStdString();
}

// Every test works on its own per-user INI store in a temporary directory.
class SettingsStore : public testing::Test {
protected:
    void SetUp() override { Fresh(); }

    void Fresh()
    {
        m_Dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_Dir->isValid());
        // setPath is process-wide, so every later QSettings and TInstellingen in the test resolves
        // to this directory.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir->path());
    }

    QString IniPath() const { return m_Dir->path() + "/Dravik Computer Systemen/Tidel Ravor.ini"; }

    void WriteIni(const QByteArray& Content)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(IniPath()).path()));
        QFile File(IniPath());
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Content);
    }

    // Moves the stored file to a new directory, so that the next access reads
    // it from disk as a restarted program would, not from Qt's cache.
    void Restart()
    {
        const QString Old = IniPath();
        // Holding the old directory in Keep keeps its file on disk until the copy below is done;
        // it is deleted when Restart returns.
        auto Keep = std::move(m_Dir);
        Fresh();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(IniPath()).path()));
        ASSERT_TRUE(QFile::copy(Old, IniPath()));
    }

    // Puts a directory where the file belongs, so that nothing can be written.
    void BlockStore()
    {
        QFile::remove(IniPath());
        ASSERT_TRUE(QDir().mkpath(IniPath()));
    }

    static QVariant Stored(const QString& Name)
    {
        // A new TInstellingen reads the value as the program would, returning the type held in the
        // store rather than the one written.
        return TInstellingen(TRegInst::KeyPath).ReadValue(Name);
    }

    std::unique_ptr<QTemporaryDir> m_Dir;
};

TEST_F(SettingsStore, OpenPathSelectsTheRootAndOpensEachPiece)
{
    struct Case {
        QString Path;
        bool Opened;
        std::uint32_t Root;
        QString Group;
    };
    // Leading and doubled backslashes are skipped, and text after the last backslash is dropped. A
    // root name must match exactly, so "hkey_users" falls back to the current-user root and is
    // left out of the group. A path with no backslash opens nothing. A piece containing '/' stops
    // opening at that point and leaves the earlier pieces open.
    const std::vector<Case> Cases = {
        { TRegInst::KeyPath, true, 0x80000001, Section + "/" + SettingsKey },
        { "HKEY_CLASSES_ROOT\\A\\", true, 0x80000000, "HKEY_CLASSES_ROOT/A" },
        { "HKEY_LOCAL_MACHINE\\A\\", true, 0x80000002, "HKEY_LOCAL_MACHINE/A" },
        { "HKEY_DYN_DATA\\A\\", true, 0x80000006, "HKEY_DYN_DATA/A" },
        { "\\\\HKEY_USERS\\\\A\\\\B\\ignored", true, 0x80000003, "HKEY_USERS/A/B" },
        { "hkey_users\\A\\", true, 0x80000001, "HKEY_CURRENT_USER/A" },
        { "HKEY_CURRENT_CONFIG\\", true, 0x80000005, "HKEY_CURRENT_CONFIG" },
        { "", false, 0x80000001, "HKEY_CURRENT_USER" },
        { "HKEY_USERS", false, 0x80000001, "HKEY_CURRENT_USER" },
        { "HKEY_USERS\\A\\B/C\\D\\", false, 0x80000003, "HKEY_USERS/A" },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Path.toStdString());
        TInstellingen Registry(C.Path);
        EXPECT_EQ(Registry.OpenPath(), C.Opened);
        EXPECT_EQ(Registry.RootKey(), C.Root);
        // The write happens even when OpenPath fails and lands in whatever group was reached.
        Registry.WriteValue("V", C.Path);
        QSettings File(
            QSettings::IniFormat, QSettings::UserScope, "Dravik Computer Systemen", "Tidel Ravor");
        // Reading through a plain QSettings checks the exact group the value went to.
        EXPECT_EQ(File.value(C.Group + "/V").toString(), C.Path);
    }
}

TEST_F(SettingsStore, ValuesKeepTheirTypeAcrossARestart)
{
    struct Case {
        std::vector<QVariant> Writes;
        QVariant Read;
    };
    const QString Empty;
    // Integers and shorts read back as int and booleans as 1 or 0. Text stays text even with a
    // leading '@' or a comma. With two writes to one name, the last write decides both the value
    // and the type.
    const std::vector<Case> Cases = {
        { { QString("8001") }, QString("8001") },
        { { 8001 }, 8001 },
        { { -2147483647 - 1 }, -2147483647 - 1 },
        { { QVariant::fromValue<short>(-7) }, -7 },
        { { true }, 1 },
        { { false }, 0 },
        { { QString("@at") }, QString("@at") },
        { { QString("a, b") }, QString("a, b") },
        { { Empty }, Empty },
        // Floating-point and date values are binary; binary reads as empty text.
        { { 1.5 }, Empty },
        { { QVariant::fromValue(2.5f) }, Empty },
        { { QDateTime(QDate(2024, 5, 1), QTime(6, 0)) }, Empty },
        { { 5, QString("5") }, QString("5") },
        { { QString("5"), 5 }, 5 },
        { { 1.5, 6 }, 6 },
    };
    for (std::size_t Index = 0; Index < Cases.size(); ++Index) {
        TInstellingen Registry(TRegInst::KeyPath);
        for (const QVariant& Value : Cases[Index].Writes)
            Registry.WriteValue(QString("V%1").arg(Index), Value);
    }
    // Nothing is read before the restart, so every result comes from the file.
    Restart();
    for (std::size_t Index = 0; Index < Cases.size(); ++Index) {
        SCOPED_TRACE(Index);
        EXPECT_EQ(Text(Stored(QString("V%1").arg(Index))), Text(Cases[Index].Read));
    }
}

TEST_F(SettingsStore, WriteValueRejectsTypesTheRegistryCannotHold)
{
    // Invalid, 64-bit, unsigned, raw byte and list values have no registry type here. Each write
    // must throw and leave nothing under "V".
    const std::vector<QVariant> Values = { QVariant(), QVariant::fromValue<qint64>(1),
        QVariant::fromValue(1u), QByteArray("raw"), QStringList { "a", "b" } };
    TInstellingen Registry(TRegInst::KeyPath);
    for (const QVariant& Value : Values) {
        SCOPED_TRACE(Text(Value));
        try {
            Registry.WriteValue("V", Value);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& Error) {
            EXPECT_STREQ(Error.what(), "This DataType can not be stored in the registry");
        }
        EXPECT_FALSE(Registry.ReadValue("V").isValid());
    }
}

TEST_F(SettingsStore, ReadValueOfAHandEditedFile)
{
    // The [ValueTypes] section marks a name as REG_DWORD. A marked value whose text is a number
    // reads as int; a marked non-number like BADMARK stays text.
    WriteIni("[HKEY_CURRENT_USER]\n" + EscapedKey + "PLAIN=8001\n" + EscapedKey + "MARKED=42\n"
        + EscapedKey + "BADMARK=abc\n" + EscapedKey + "BIN=@ByteArray(\\x1)\n" + EscapedKey
        + "RECT=@Rect(1 2 3 4)\n" + EscapedKey + "LIST=a, b\n" + EscapedKey + "INVALID=@Invalid()\n"
        + "[ValueTypes]\nHKEY_CURRENT_USER\\" + EscapedKey + "MARKED=REG_DWORD\n"
        + "HKEY_CURRENT_USER\\" + EscapedKey + "BADMARK=REG_DWORD\n");
    // nullopt: reading fails.
    const std::vector<std::pair<QString, std::optional<QVariant>>> Cases = {
        { "PLAIN", QString("8001") },
        { "MARKED", 42 },
        { "BADMARK", QString("abc") },
        { "BIN", QString() },
        { "RECT", std::nullopt },
        { "LIST", std::nullopt },
        { "INVALID", QVariant() },
        { "MISSING", QVariant() },
    };
    // A @ByteArray value reads as empty text, and @Rect or a comma list makes the read throw. An
    // @Invalid value and an absent name both read as an invalid variant.
    TInstellingen Registry(TRegInst::KeyPath);
    for (const auto& [Name, Expected] : Cases) {
        SCOPED_TRACE(Name.toStdString());
        if (Expected)
            EXPECT_EQ(Text(Registry.ReadValue(Name)), Text(*Expected));
        else
            EXPECT_THROW(Registry.ReadValue(Name), std::runtime_error);
    }
}

// Constructing TRegInst on an empty store fills every field with its default and writes it. After
// the restart each default is stored as text, booleans as "True" or "False" and the port as
// "8001".
TEST_F(SettingsStore, FirstStartWritesEveryDefaultAsText)
{
    const TRegInst Settings;
    EXPECT_FALSE(Settings.TestMode());
    EXPECT_EQ(Settings.TidelID(), "12345678");
    EXPECT_EQ(Settings.MezoAdres(), "127.0.0.1");
    EXPECT_EQ(Settings.MezoPoort(), 8001);
    EXPECT_EQ(Settings.TransBestand(), "Transactie.txt");
    EXPECT_TRUE(Settings.AudioMode());
    EXPECT_TRUE(Settings.UseInternet());
    EXPECT_EQ(Settings.MezoClusterID(), "0101VE01");

    Restart();
    const std::vector<std::pair<QString, QString>> Defaults = {
        { "TESTMODE", "False" },
        { "TIDEL_ID", "12345678" },
        { "MEZO_ADRES", "127.0.0.1" },
        { "MEZO_POORT", "8001" },
        { "TRANS_BESTAND", "Transactie.txt" },
        { "AUDIO_MODE", "True" },
        { "USE_INTERNET", "True" },
        { "MEZO_CLUSTERID", "0101VE01" },
    };
    for (const auto& [Name, Default] : Defaults)
        EXPECT_EQ(Text(Stored(Name)), Text(Default)) << Name.toStdString();
}

// Returns the field a setting name maps to as text, with booleans in lower case, so one table can
// check every kind of field. Any name not listed reads the cluster ID.
QString FieldText(const TRegInst& Settings, const QString& Name)
{
    const auto Flag = [](bool Value) { return QString(Value ? "true" : "false"); };
    if (Name == "TESTMODE")
        return Flag(Settings.TestMode());
    if (Name == "TIDEL_ID")
        return Settings.TidelID();
    if (Name == "MEZO_ADRES")
        return Settings.MezoAdres();
    if (Name == "MEZO_POORT")
        return QString::number(Settings.MezoPoort());
    if (Name == "TRANS_BESTAND")
        return Settings.TransBestand();
    if (Name == "AUDIO_MODE")
        return Flag(Settings.AudioMode());
    if (Name == "USE_INTERNET")
        return Flag(Settings.UseInternet());
    return Settings.MezoClusterID();
}

TEST_F(SettingsStore, LoadConvertsEachValueOrRepairsIt)
{
    struct Case {
        QString Name;
        QByteArray Raw;
        QString Field;
        QVariant StoredAfter;
        bool Dword = false;
    };
    // TESTMODE and AUDIO_MODE are true for "true" in any case, and a dword 1 still loads false.
    // USE_INTERNET is false only for exactly "False", so "false", "FALSE" and the quoted "False "
    // load as true. A value that loads keeps its stored form, e.g. "00080" loads as 80 and stays
    // "00080".
    const std::vector<Case> Cases = {
        { "TESTMODE", "true", "true", QString("true") },
        { "TESTMODE", "TRUE", "true", QString("TRUE") },
        { "TESTMODE", "1", "false", QString("1") },
        { "TESTMODE", "1", "false", 1, true },
        { "AUDIO_MODE", "tRuE", "true", QString("tRuE") },
        { "AUDIO_MODE", "false", "false", QString("false") },
        { "USE_INTERNET", "false", "true", QString("false") },
        { "USE_INTERNET", "FALSE", "true", QString("FALSE") },
        { "USE_INTERNET", "False", "false", QString("False") },
        { "USE_INTERNET", "\"False \"", "true", QString("False ") },
        { "MEZO_POORT", "9000", "9000", QString("9000") },
        { "MEZO_POORT", "00080", "80", QString("00080") },
        { "MEZO_POORT", "-2147483648", "-2147483648", QString("-2147483648") },
        { "MEZO_POORT", "9000", "9000", 9000, true },
        { "MEZO_POORT", "abc", "8001", QString("8001") },
        { "MEZO_POORT", "", "8001", QString("8001") },
        { "MEZO_POORT", "\" 9000\"", "8001", QString("8001") },
        { "MEZO_POORT", "+9000", "8001", QString("8001") },
        { "MEZO_POORT", "0x2328", "8001", QString("8001") },
        { "MEZO_POORT", "90.5", "8001", QString("8001") },
        { "MEZO_POORT", "9e3", "8001", QString("8001") },
        { "MEZO_POORT", "2147483648", "8001", QString("8001") },
        { "MEZO_POORT", "@ByteArray(9000)", "8001", QString("8001") },
        { "TIDEL_ID", "42", "42", 42, true },
        { "TIDEL_ID", "@ByteArray(42)", "", QString() },
        { "TIDEL_ID", "", "", QString() },
        { "MEZO_ADRES", "@Invalid()", "127.0.0.1", QString("127.0.0.1") },
        { "TRANS_BESTAND", "@Rect(1 2 3 4)", "Transactie.txt", QString("Transactie.txt") },
        { "MEZO_CLUSTERID", "a, b", "0101VE01", QString("0101VE01") },
    };
    // The port falls back to 8001 when the value is not a strict 32-bit decimal, e.g.
    // "2147483648". Address, file name and cluster ID fall back when stored as @Invalid, @Rect or
    // a list. In both cases the default is written back as text. TIDEL_ID has no default: a
    // @ByteArray loads as empty and is stored as empty text.
    for (const Case& C : Cases) {
        SCOPED_TRACE((C.Name + "=" + C.Raw + (C.Dword ? " (dword)" : "")).toStdString());
        // Fresh gives each case an empty store, so no case sees another's file.
        Fresh();
        QByteArray Ini
            = "[HKEY_CURRENT_USER]\n" + EscapedKey + C.Name.toLatin1() + "=" + C.Raw + "\n";
        if (C.Dword)
            Ini += "[ValueTypes]\nHKEY_CURRENT_USER\\" + EscapedKey + C.Name.toLatin1()
                + "=REG_DWORD\n";
        WriteIni(Ini);

        const TRegInst Settings;
        EXPECT_EQ(FieldText(Settings, C.Name), C.Field);
        Restart();
        EXPECT_EQ(Text(Stored(C.Name)), Text(C.StoredAfter));
    }
}

TEST_F(SettingsStore, SaveSurvivesARestart)
{
    {
        TRegInst Settings;
        Settings.SetTestMode(true);
        Settings.SetTidelID("87654321");
        Settings.SetMezoAdres("127.0.0.9");
        Settings.SetMezoPoort(9123);
        Settings.SetTransBestand("Week 12, alle kopers.txt");
        Settings.SetAudioMode(false);
        Settings.SetUseInternet(false);
        Settings.SetMezoClusterID("0202XY02");
        Settings.Save();
    }
    Restart();
    {
        TRegInst Settings;
        // Test mode set before Save comes back false, and the stored TESTMODE is "False".
        EXPECT_FALSE(Settings.TestMode());
        EXPECT_EQ(Settings.TidelID(), "87654321");
        EXPECT_EQ(Settings.MezoAdres(), "127.0.0.9");
        EXPECT_EQ(Settings.MezoPoort(), 9123);
        EXPECT_EQ(Settings.TransBestand(), "Week 12, alle kopers.txt");
        EXPECT_FALSE(Settings.AudioMode());
        EXPECT_FALSE(Settings.UseInternet());
        EXPECT_EQ(Settings.MezoClusterID(), "0202XY02");
        // Save stores the port as an int but the booleans as "True" or "False" text.
        EXPECT_EQ(Text(Stored("MEZO_POORT")), Text(9123));
        EXPECT_EQ(Text(Stored("AUDIO_MODE")), Text(QString("False")));
        EXPECT_EQ(Text(Stored("USE_INTERNET")), Text(QString("False")));
        EXPECT_EQ(Text(Stored("TESTMODE")), Text(QString("False")));

        // Switching the booleans back checks that Save writes "True" as well as "False".
        Settings.SetAudioMode(true);
        Settings.SetUseInternet(true);
        Settings.Save();
    }
    Restart();
    const TRegInst Settings;
    EXPECT_TRUE(Settings.AudioMode());
    EXPECT_TRUE(Settings.UseInternet());
    EXPECT_EQ(Text(Stored("AUDIO_MODE")), Text(QString("True")));
    EXPECT_EQ(Text(Stored("USE_INTERNET")), Text(QString("True")));
}

TEST_F(SettingsStore, StoreFailuresReachTheCaller)
{
    // With a directory where the file belongs, both the first-start write of defaults and a plain
    // WriteValue throw runtime_error.
    BlockStore();
    EXPECT_THROW(TRegInst(), std::runtime_error);
    EXPECT_THROW(TInstellingen(TRegInst::KeyPath).WriteValue("V", 1), std::runtime_error);

    Fresh();
    TRegInst Settings;
    Settings.SetTidelID("87654321");
    BlockStore();
    // A failed Save throws but keeps the value already set in memory.
    EXPECT_THROW(Settings.Save(), std::runtime_error);
    EXPECT_EQ(Settings.TidelID(), "87654321");
}
} // namespace
