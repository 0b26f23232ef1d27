/*
 * Writes text log lines to one file per day, opening and closing the file for each line. Log lays
 * out a connection line in fixed-width columns and passes it to WriteLine, which prefixes the time
 * and appends it to the file FilePath names for the same moment. Banners for start, end and
 * version take the same path, and nothing is written while the log is inactive.
 */
#include "unVOLM3FileLog.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {
#ifdef Q_OS_WIN
constexpr std::string_view LineBreak = "\r\n";
#else
constexpr std::string_view LineBreak = "\n";
#endif

constexpr int OpenAttempts = 2;

constexpr std::array<std::string_view, 8> KindMarkers
    = { "<--", "-->", "CON", "DSC", "ERR", "INF", "<==", "==>" };
constexpr std::string_view UnknownKindMarker = "???";

constexpr std::string_view BannerBegin = "====================[ ";
constexpr std::string_view BannerEnd = " ]====================";

std::string Pad(std::string_view Text, std::size_t Width)
{
    // Cuts longer text to Width and fills shorter text with spaces; Pad("8080", 5) gives "8080 ".
    std::string padded(Text.substr(0, Width));
    padded.resize(Width, ' ');
    return padded;
}

std::string_view KindMarker(int Kind)
{
    if (Kind < 0 || static_cast<std::size_t>(Kind) >= KindMarkers.size())
        return UnknownKindMarker;
    return KindMarkers[static_cast<std::size_t>(Kind)];
}

std::string PortColumn(int Port)
{
    // Six spaces keep the columns aligned with the ":" plus five digits of a real port.
    if (Port == 0)
        return std::string(6, ' ');
    return ":" + Pad(std::to_string(Port), 5);
}

// "hh:nn:ss"
std::string TimeText(const QTime& Time)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", Time.hour(), Time.minute(), Time.second());
    return text;
}

// "hh:nn:ss.zzz"
std::string TimeTextMs(const QTime& Time)
{
    // ".%03d" takes five characters plus the terminator, which fits in the eight bytes.
    char text[8];
    std::snprintf(text, sizeof text, ".%03d", Time.msec());
    return TimeText(Time) + text;
}

// "yyyymmdd"
std::string DateText(const QDate& Date)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d", Date.year(), Date.month(), Date.day());
    return text;
}

void AppendLine(const std::string& Path, const std::string& Line)
{
    QFile file(QString::fromStdString(Path));
    // Up to two open attempts are made; if both fail, the line is dropped without a report.
    for (int attempt = 0; attempt < OpenAttempts && !file.isOpen(); ++attempt)
        file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (!file.isOpen())
        return;
    file.write(Line.data(), static_cast<qint64>(Line.size()));
    file.close();
}
} // namespace

std::string DefaultLogDirectory()
{
#ifdef Q_OS_WIN
    return "C:\\ZARN";
#else
    // An unset or empty XDG_STATE_HOME falls back to ~/.local/state; the directory is not created
    // here.
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    const QString base = stateHome && *stateHome
        ? QString::fromLocal8Bit(stateHome)
        : QDir::homePath() + QStringLiteral("/.local/state");
    return (base + QStringLiteral("/ZARN")).toStdString();
#endif
}

void TVOLM3FileLog::WriteLine(int /*Kind*/, const std::string& Text)
{
    if (!m_active)
        return;
    // One moment serves both the time stamp and the file's date, so a line written at midnight
    // goes into the file of the day its stamp shows.
    const QDateTime moment = Now();
    std::string line = TimeTextMs(moment.time());
    line.append(" | ").append(Text).append(LineBreak);
    AppendLine(FilePath(moment), line);
}

void TVOLM3FileLog::Log(int ConnectionID, int /*ClientConnectionID*/, int Kind,
    const std::string& NetworkID, const std::string& Address, int Port, const std::string& Text)
{
    if (!m_active)
        return;
    // ConnectionID -1 leaves the two-character column blank.
    std::string line = Pad(ConnectionID == -1 ? std::string() : std::to_string(ConnectionID), 2);
    line.append(" | ").append(Pad(NetworkID, 20));
    line.append(" | ").append(KindMarker(Kind));
    line.append(" | ").append(Pad(Address, 15)).append(PortColumn(Port));
    line.append(" | ").append(Text);
    WriteLine(Kind, line);
}

void TVOLM3FileLog::SetEngine(IZARNBaseVOLM3* Engine)
{
    m_engine = Engine;
    // A null engine just clears the member, with no banner.
    if (!m_engine)
        return;
    std::string version;
    m_engine->GetVersionText(version);
    WriteBanner("VERSIE : ", version);
}

void TVOLM3FileLog::SetFileName(const std::string& Name)
{
    m_fileName = Name;
}

void TVOLM3FileLog::LogStarted()
{
    WriteBanner("LOG STARTED : ", TimeText(Now().time()));
}

void TVOLM3FileLog::LogEnded()
{
    WriteBanner("LOG ENDED   : ", TimeText(Now().time()));
}

void TVOLM3FileLog::SetActive(bool Value)
{
    m_active = Value;
}

bool TVOLM3FileLog::SetDirectory(const std::string& Directory)
{
    m_directory = Directory;
    const QString path = QString::fromStdString(Directory);
    // An empty directory is accepted and puts files in the working directory; mkpath also succeeds
    // when the directory already exists. The stored value stays even when creating the directory
    // fails.
    return path.isEmpty() || QDir().mkpath(path);
}

std::string TVOLM3FileLog::CurrentFilePath() const
{
    return FilePath(Now());
}

std::string TVOLM3FileLog::FilePath(const QDateTime& Moment) const
{
    const std::string name = DateText(Moment.date()) + "_" + m_fileName + ".txt";
    if (m_directory.empty())
        return name;
    return QDir(QString::fromStdString(m_directory))
        .filePath(QString::fromStdString(name))
        .toStdString();
}

void TVOLM3FileLog::WriteBanner(std::string_view Title, const std::string& Value)
{
    std::string banner(BannerBegin);
    banner.append(Title).append(Value).append(BannerEnd);
    WriteLine(LogInformation, banner);
}
