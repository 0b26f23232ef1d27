/*
 * Runs the tool's audio-gateway subcommand as a child process and collects the JSON event lines it
 * prints. The constructor starts it and pumps the event loop until a listening event arrives.
 * After that, each readyRead appends parsed lines to a shared list, which Events filters by name
 * and WaitFor polls.
 */
#pragma once

// `volm3 audio-gateway` run by the tests.

#include "eventloop.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// On an ephemeral loopback port, with its events (one JSON object a line) as they come.
class GatewayProcess {
public:
    // Port 0 lets the system pick a free port, which the listening event reports. If that event
    // never comes, the expectation fails and prints the tool's standard error.
    GatewayProcess(const std::string& Wav, const QStringList& Options)
    {
        m_process.setProgram(VOLM3_TOOL_PATH);
        m_process.setArguments(QStringList { "audio-gateway", "--listen", "127.0.0.1:0", "--wav",
                                   QString::fromStdString(Wav) }
            + Options);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { Read(); });
        m_process.start();
        EXPECT_TRUE(ProcessEventsUntil([this] { return !Events("listening").empty(); }))
            << m_process.readAllStandardError().toStdString();
    }
    ~GatewayProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    // Valid only after a listening event, since at throws when there is none.
    int Port() const { return Events("listening").at(0)["port"].toInt(); }
    std::vector<QJsonObject> Events(const QString& Name) const
    {
        std::vector<QJsonObject> found;
        for (const QJsonObject& e : m_events) {
            if (e["event"].toString() == Name)
                found.push_back(e);
        }
        return found;
    }
    bool WaitFor(const QString& Name, std::size_t Count, int TimeoutMs = 5000) const
    {
        return ProcessEventsUntil([&] { return Events(Name).size() >= Count; }, TimeoutMs);
    }

private:
    // Reads only complete lines, so a partial line waits for the next signal. A line that does not
    // parse as JSON becomes an empty object, which matches no event name.
    void Read()
    {
        while (m_process.canReadLine())
            m_events.push_back(QJsonDocument::fromJson(m_process.readLine()).object());
    }

    QProcess m_process;
    std::vector<QJsonObject> m_events;
};
