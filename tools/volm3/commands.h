#pragma once

// Subcommands register themselves from their own cmd_*.cpp file:
//
//   static const volm3::CommandRegistration reg{"parse", "[--delimiter C]", RunParse};
//
// Each takes the arguments after its name and returns the exit status; it
// throws UsageError for bad input.

#include <string>
#include <vector>

namespace volm3 {

using Arguments = std::vector<std::string>;

struct Command {
    const char* Name;
    const char* Synopsis;
    int (*Run)(const Arguments& Args);
};

// Commands in name order.
const std::vector<Command>& RegisteredCommands();

struct CommandRegistration {
    CommandRegistration(const char* Name, const char* Synopsis, int (*Run)(const Arguments&));
};

} // namespace volm3
