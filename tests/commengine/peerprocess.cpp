/*
 * Runs the volm3 tool as a child process, parsing its standard output into one JSON object per
 * line and keeping standard error as text. Output is read only when the event loop delivers
 * readyRead, so callers wait with WaitFor or WaitForExit, which run the loop. Free helpers read
 * text, number and field values from a line, build trigger matchers, and tell whether only
 * loopback is up.
 */
#include "peerprocess.h"

#include "eventloop.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>

TPeerProcess::TPeerProcess(const QStringList& Args)
{
    // Connected before start so that no early output is missed.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { ReadLines(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
        [this] { m_stderr += m_process.readAllStandardError().toStdString(); });
    m_process.start(QStringLiteral(VOLM3_TOOL_PATH), Args);
}

TPeerProcess::~TPeerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void TPeerProcess::ReadLines()
{
    m_partial += m_process.readAllStandardOutput();
    // Output may arrive split mid-line; bytes after the last newline stay in m_partial until the
    // rest comes.
    for (qsizetype end; (end = m_partial.indexOf('\n')) >= 0;) {
        const QByteArray line = m_partial.left(end);
        m_partial.remove(0, end + 1);
        // A line that is not a JSON object becomes an empty object, which matches no event.
        m_lines.push_back(QJsonDocument::fromJson(line).object());
    }
}

std::vector<QJsonObject> TPeerProcess::Of(const std::string& Event, const TMatch& Match) const
{
    std::vector<QJsonObject> found;
    for (const auto& line : m_lines)
        if (Text(line, "event") == Event && (!Match || Match(line)))
            found.push_back(line);
    return found;
}

bool TPeerProcess::WaitFor(
    const std::string& Event, std::size_t Count, const TMatch& Match, int TimeoutMs)
{
    return ProcessEventsUntil([&] { return Of(Event, Match).size() >= Count; }, TimeoutMs);
}

int TPeerProcess::WaitForExit(int TimeoutMs)
{
    // On timeout the process is left running and -1 is returned.
    if (!ProcessEventsUntil(
            [this] { return m_process.state() == QProcess::NotRunning; }, TimeoutMs))
        return -1;
    // Drains output not yet read when the process ended, so Lines is complete after a successful
    // wait.
    ReadLines();
    m_stderr += m_process.readAllStandardError().toStdString();
    // A crash or kill gives -1 rather than whatever exit code Qt reports.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int TPeerProcess::Terminate()
{
    m_process.terminate();
    return WaitForExit();
}

int TPeerProcess::Kill()
{
    m_process.kill();
    return WaitForExit();
}

std::string Text(const QJsonObject& Line, const char* Key)
{
    // Latin-1 turns each code point back into one byte.
    return Line[QLatin1String(Key)].toString().toLatin1().toStdString();
}

int Number(const QJsonObject& Line, const char* Key)
{
    // Gives -1 when the key is missing or not a number.
    return Line[QLatin1String(Key)].toInt(-1);
}

std::vector<std::string> Fields(const QJsonObject& Line)
{
    std::vector<std::string> fields;
    for (const auto& field : Line[QLatin1String("fields")].toArray())
        fields.push_back(field.toString().toLatin1().toStdString());
    return fields;
}

TPeerProcess::TMatch Trigger(const std::string& Name, bool Acknowledge)
{
    return [Name, Acknowledge](const QJsonObject& Line) {
        // A missing acknowledge key reads false, so Trigger(Name) alone matches only ordinary
        // messages.
        return Text(Line, "trigger") == Name
            && Line[QLatin1String("acknowledge")].toBool() == Acknowledge;
    };
}

bool OnlyLoopbackUp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    return std::all_of(
        interfaces.begin(), interfaces.end(), [](const QNetworkInterface& Interface) {
            return Interface.type() == QNetworkInterface::Loopback
                || !(Interface.flags() & QNetworkInterface::IsUp);
        });
}
