/*
 * Starts the volm3 tool at VOLM3_TOOL_PATH with the given arguments, writes Input to its standard
 * input and closes it so a tool reading to the end of input can finish, then waits up to TimeoutMs
 * for the start and again for the exit.
 */
#include "toolrunner.h"

#include <QProcess>
#include <QStringList>

ToolResult RunTool(const std::vector<std::string>& Args, const std::string& Input, int TimeoutMs)
{
    QStringList arguments;
    for (const auto& arg : Args)
        arguments << QString::fromStdString(arg);
    QProcess process;
    process.start(QStringLiteral(VOLM3_TOOL_PATH), arguments);
    ToolResult result;
    // A tool that never starts gives the default result: exit code -1 and empty output.
    if (!process.waitForStarted(TimeoutMs))
        return result;
    process.write(Input.data(), static_cast<qint64>(Input.size()));
    process.closeWriteChannel();
    // On timeout the process is killed and reaped, and the result keeps exit code -1 with no
    // output.
    if (!process.waitForFinished(TimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    result.Out.assign(out.constData(), static_cast<std::size_t>(out.size()));
    result.Err.assign(err.constData(), static_cast<std::size_t>(err.size()));
    // A crash counts as -1, so it never matches the status 0 or 2 that the tests expect.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
