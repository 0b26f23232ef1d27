#pragma once

// Runs the volm3 tool with arguments and standard input; collects its
// standard output, standard error and exit status.

#include <string>
#include <vector>

struct ToolResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

ToolResult RunTool(
    const std::vector<std::string>& Args, const std::string& Input = {}, int TimeoutMs = 30000);
