/*
 * Reads operator commands from standard input without blocking the Qt event loop. A socket
 * notifier on stdin calls ReadAvailable, which buffers the bytes and hands the first two words of
 * each complete line to OnCommand.
 */
#include "auction/control.h"

#include <unistd.h>

#include <sstream>

namespace volm3::auction {

ControlInput::ControlInput()
{
    m_notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
        [this] { ReadAvailable(); });
}

ControlInput::~ControlInput() = default;

void ControlInput::ReadAvailable()
{
    char buffer[512];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    // A read error is treated the same as end of input.
    if (got <= 0) {
        m_notifier->setEnabled(false); // end of input: commands are over, the auction goes on
        return;
    }
    m_pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t end;
    // An incomplete line waits in m_pending for its newline; words after the second are ignored
    // and blank lines are skipped.
    while ((end = m_pending.find('\n')) != std::string::npos) {
        std::istringstream line(m_pending.substr(0, end));
        m_pending.erase(0, end + 1);
        std::string command, argument;
        line >> command >> argument;
        if (!command.empty() && OnCommand)
            OnCommand(command, argument);
    }
}

} // namespace volm3::auction
