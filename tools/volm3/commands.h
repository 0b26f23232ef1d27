#pragma once

// Each subcommand takes the arguments after its name and returns the exit
// status; it throws UsageError for bad input.

#include <string>
#include <vector>

namespace volm3 {

using Arguments = std::vector<std::string>;

struct Command {
    const char* Name;
    const char* Synopsis;
    int (*Run)(const Arguments& Args);
};

int RunCompose(const Arguments& Args);
int RunParse(const Arguments& Args);

}  // namespace volm3
