/*
 * Pins the exact output of TVOLM3FileLog. Each test gets a fresh directory under a QTemporaryDir,
 * the name ABC12, and a Now function that returns the fixture's now, so lines carry the stamp
 * 13:05:07.089 and land in a file named date, underscore, name. Files are read back whole and
 * compared to the full expected text, covering column layout, appending, day rollover, banners,
 * the active switch and an uncreatable directory. DefaultLogDirectory is checked separately
 * against XDG_STATE_HOME, which ScopedEnv sets and restores around each case.
 */
#include "unVOLM3FileLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Only the version text matters here; it is expected inside the VERSIE banner.
class FakeEngine final : public IZARNBaseVOLM3 {
public:
    void GetConnectionsText(std::string& Text) override { Text.clear(); }
    void GetVersionText(std::string& Text) override { Text = "Volm3 engine v3.0.0"; }
};

// Returns "<missing>" rather than empty text, so an empty file and an absent one fail differently.
std::string ReadAll(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

class FileLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // A nested path that does not exist yet; SetDirectory is expected to create it and return
        // true.
        directory = temp.filePath("state/ZARN");
        ASSERT_TRUE(log.SetDirectory(directory.toStdString()));
        log.SetFileName("ABC12");
        // Captures this, so a test changes the log's time by assigning now; addMSecs(1) turns
        // 13:05:07.089 into 13:05:07.090.
        log.Now = [this] { return now; };
    }

    QString FileOf(const QString& Name) const { return QDir(directory).filePath(Name); }
    std::string Written() const { return ReadAll(FileOf("20240131_ABC12.txt")); }

    QTemporaryDir temp;
    QString directory;
    QDateTime now { QDate(2024, 1, 31), QTime(13, 5, 7, 89) };
    TVOLM3FileLog log;
};

TEST_F(FileLogTest, EventLineLayout)
{
    // Each case gives Log's arguments and the expected row after the time stamp.
    struct Case {
        int ConnectionID, Kind;
        std::string NetworkID, Address;
        int Port;
        std::string Text, Line;
    };
    const std::vector<Case> cases = {
        { 2, LogDataIn, "MEZO", "127.0.0.1", 8001, "PC;1;2",
            "2  | MEZO                 | <-- | 127.0.0.1      :8001  | PC;1;2" },
        { 123, LogDataOut, "ABCDEFGHIJKLMNOPQRSTUVWXY", "123.123.123.1234", 65535, "x",
            "12 | ABCDEFGHIJKLMNOPQRST | --> | 123.123.123.123:65535 | x" },
        { -1, LogError, "", "ERROR", 0, "Error (5) Socket closed",
            "   |                      | ERR | ERROR                 | Error (5) Socket closed" },
        { 0, LogInformation, "GW1", "", 0, "",
            "0  | GW1                  | INF |                       | " },
        { 4, LogConnected, "", "127.0.0.2", 123456, "",
            "4  |                      | CON | 127.0.0.2      :12345 | " },
        { 4, LogDisconnected, "", "", -1, "",
            "4  |                      | DSC |                :-1    | " },
        { 1, LogAckIn, "", "", 0, "",
            "1  |                      | <== |                       | " },
        { 1, LogAckOut, "", "", 0, "",
            "1  |                      | ==> |                       | " },
        { 1, 8, "", "", 0, "", "1  |                      | ??? |                       | " },
        { 1, -1, "", "", 0, "", "1  |                      | ??? |                       | " },
    };
    std::string expected;
    for (const Case& c : cases) {
        // Client 99 is passed but appears in none of the expected rows.
        log.Log(c.ConnectionID, 99, c.Kind, c.NetworkID, c.Address, c.Port, c.Text);
        expected += "13:05:07.089 | " + c.Line + "\n";
    }
    EXPECT_EQ(Written(), expected);
}

// Existing contents survive, so the file is opened to append, not truncated.
TEST_F(FileLogTest, LinesAreAppendedToWhatTheFileHolds)
{
    QFile existing(FileOf("20240131_ABC12.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier\n");
    existing.close();

    log.WriteLine(LogDataIn, "one");
    now = now.addMSecs(1);
    log.WriteLine(LogError, "two");
    EXPECT_EQ(Written(), "earlier\n13:05:07.089 | one\n13:05:07.090 | two\n");
}

TEST_F(FileLogTest, FileNameIsDateUnderscoreNamePart)
{
    const std::vector<std::pair<std::string, QString>> cases
        = { { "ABC12", "20240131_ABC12.txt" }, { "", "20240131_.txt" } };
    for (const auto& [name, file] : cases) {
        log.SetFileName(name);
        EXPECT_EQ(log.CurrentFilePath(), FileOf(file).toStdString());
        log.WriteLine(LogInformation, "x");
        EXPECT_EQ(ReadAll(FileOf(file)), "13:05:07.089 | x\n") << name;
    }
}

TEST_F(FileLogTest, LinesOnEitherSideOfMidnightGoToTwoFiles)
{
    // 2024 is a leap year, so one millisecond after 29 Feb 23:59:59.999 is 1 Mar 00:00:00.000, and
    // the second line goes to the new day's file.
    now = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    log.WriteLine(LogInformation, "before");
    now = now.addMSecs(1);
    log.WriteLine(LogInformation, "after");
    EXPECT_EQ(ReadAll(FileOf("20240229_ABC12.txt")), "23:59:59.999 | before\n");
    EXPECT_EQ(ReadAll(FileOf("20240301_ABC12.txt")), "00:00:00.000 | after\n");
}

TEST_F(FileLogTest, Banners)
{
    FakeEngine engine;
    log.SetEngine(&engine);
    log.SetEngine(nullptr);
    log.LogStarted();
    log.LogEnded();
    // Detaching with nullptr writes nothing; the started and ended banners show the time of day
    // without milliseconds.
    EXPECT_EQ(Written(),
        "13:05:07.089 | ====================[ VERSIE : Volm3 engine v3.0.0 ]====================\n"
        "13:05:07.089 | ====================[ LOG STARTED : 13:05:07 ]====================\n"
        "13:05:07.089 | ====================[ LOG ENDED   : 13:05:07 ]====================\n");
}

// While inactive, neither lines nor banners create the file, and after reactivation only later
// lines appear, so nothing was held back.
TEST_F(FileLogTest, InactiveLogWritesNothing)
{
    FakeEngine engine;
    log.SetActive(false);
    log.WriteLine(LogInformation, "a");
    log.Log(1, 1, LogDataIn, "P", "127.0.0.1", 1, "b");
    log.SetEngine(&engine);
    log.LogStarted();
    EXPECT_FALSE(QFile::exists(FileOf("20240131_ABC12.txt")));

    log.SetActive(true);
    log.WriteLine(LogInformation, "c");
    EXPECT_EQ(Written(), "13:05:07.089 | c\n");
}

TEST_F(FileLogTest, UnwritableDirectoryLosesLinesQuietly)
{
    // A plain file named blocker makes blocker/ZARN impossible to create.
    QFile blocker(temp.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::string below = temp.filePath("blocker/ZARN").toStdString();

    // The failed call still records the path, writes to it fail without throwing, and a later good
    // directory works again.
    EXPECT_FALSE(log.SetDirectory(below));
    EXPECT_EQ(log.Directory(), below);
    EXPECT_NO_THROW(log.WriteLine(LogInformation, "lost"));
    EXPECT_NO_THROW(log.Log(1, 1, LogError, "", "ERROR", 0, "lost"));

    EXPECT_TRUE(log.SetDirectory(directory.toStdString()));
    log.WriteLine(LogInformation, "kept");
    EXPECT_EQ(Written(), "13:05:07.089 | kept\n");
}

// Sets a variable, or unsets it for nullopt, for one scope and restores the earlier value or
// absence when destroyed; only the pointer is kept, so Name must outlive the object.
class ScopedEnv {
public:
    ScopedEnv(const char* Name, std::optional<QByteArray> Value)
        : m_name(Name)
    {
        if (qEnvironmentVariableIsSet(Name))
            m_saved = qgetenv(Name);
        if (Value)
            qputenv(Name, *Value);
        else
            qunsetenv(Name);
    }
    ~ScopedEnv()
    {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

TEST(DefaultLogDirectory, FollowsXdgStateHome)
{
    const std::string fallback = (QDir::homePath() + "/.local/state/ZARN").toStdString();
    // An empty XDG_STATE_HOME counts as unset and falls back to .local/state/ZARN under the home
    // path.
    const std::vector<std::pair<std::optional<QByteArray>, std::string>> cases = {
        { QByteArray("/srv/state"), "/srv/state/ZARN" },
        { QByteArray(""), fallback },
        { std::nullopt, fallback },
    };
    for (const auto& [value, expected] : cases) {
        // Destroyed at the end of each iteration, so every case starts from the process's own
        // environment.
        ScopedEnv env("XDG_STATE_HOME", value);
        EXPECT_EQ(DefaultLogDirectory(), expected);
    }
}

} // namespace
