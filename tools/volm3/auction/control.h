#pragma once

// Operator commands, one a line on standard input:
//   logout [CLUSTERID]      force a logout ("flo")
//   drop [CLUSTERID]        drop the buyer's Mezo link
//   heartbeats on|off       answer heartbeats or leave them unanswered
//   quit                    end the auction
// Without CLUSTERID a command applies to every buyer logged in.

#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <string>

namespace volm3::auction {

class ControlInput {
public:
    ControlInput();
    ~ControlInput();
    ControlInput(const ControlInput&) = delete;
    ControlInput& operator=(const ControlInput&) = delete;

    // Command, Argument (empty when none).
    std::function<void(const std::string&, const std::string&)> OnCommand;

private:
    void ReadAvailable();

    std::unique_ptr<QSocketNotifier> m_notifier;
    std::string m_pending;
};

} // namespace volm3::auction
