#pragma once

// A volm3 peer command (listen, send) in its own process, its JSON lines
// read as they come while the caller runs the event loop.

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class TPeerProcess {
public:
    // Starts `volm3 Args...`.
    explicit TPeerProcess(const QStringList& Args);
    // Kills the process if it still runs.
    ~TPeerProcess();
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    using TMatch = std::function<bool(const QJsonObject&)>;

    // Lines whose "event" is Event and that Match accepts.
    std::vector<QJsonObject> Of(const std::string& Event, const TMatch& Match = {}) const;
    // Runs the event loop until Count such lines have come.
    bool WaitFor(const std::string& Event, std::size_t Count = 1, const TMatch& Match = {},
        int TimeoutMs = 5000);
    // listen: until it has opened its connections.
    bool WaitReady() { return WaitFor("ready"); }
    // Runs the event loop until the process has ended; its exit status, -1 if it crashed or
    // did not end.
    int WaitForExit(int TimeoutMs = 20000);
    // SIGTERM or SIGKILL, then WaitForExit.
    int Terminate();
    int Kill();

    const std::vector<QJsonObject>& Lines() const { return m_lines; }
    std::string Stderr() const { return m_stderr; }

private:
    void ReadLines();

    QProcess m_process;
    QByteArray m_partial;
    std::vector<QJsonObject> m_lines;
    std::string m_stderr;
};

// A line's value as the text the tool printed: one byte per code point.
std::string Text(const QJsonObject& Line, const char* Key);
int Number(const QJsonObject& Line, const char* Key);
std::vector<std::string> Fields(const QJsonObject& Line);
// A match on the line's "trigger"; acknowledgements only when Acknowledge.
TPeerProcess::TMatch Trigger(const std::string& Name, bool Acknowledge = false);

// True inside a private network namespace: no interface but loopback is up.
bool OnlyLoopbackUp();
