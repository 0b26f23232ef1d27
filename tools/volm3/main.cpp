/*
 * Keeps the registry that every CommandRegistration fills during static initialization, and runs
 * the command named by the first argument. The registry is a function-local static so it exists
 * before any registration object in another file is constructed. main creates the QCoreApplication
 * first, prints usage for a missing command or for help, and turns UsageError into exit status 2
 * and any other exception into 1.
 */
#include "cli.h"
#include "commands.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>

namespace volm3 {

namespace {
std::vector<Command>& Registry()
{
    static std::vector<Command> commands;
    return commands;
}
} // namespace

const std::vector<Command>& RegisteredCommands()
{
    return Registry();
}

CommandRegistration::CommandRegistration(
    const char* Name, const char* Synopsis, int (*Run)(const Arguments&))
{
    auto& commands = Registry();
    commands.push_back({ Name, Synopsis, Run });
    // Sorting after every insert keeps name order whatever order the files initialize in.
    std::sort(commands.begin(), commands.end(),
        [](const Command& a, const Command& b) { return std::strcmp(a.Name, b.Name) < 0; });
}

} // namespace volm3

namespace {

void PrintUsage(std::ostream& Out)
{
    Out << "usage: volm3 COMMAND [OPTIONS] [--] [ARGUMENTS]\n";
    for (const auto& command : volm3::RegisteredCommands())
        Out << "  volm3 " << command.Name << ' ' << command.Synopsis << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        PrintUsage(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "help") {
        PrintUsage(std::cout);
        return 0;
    }
    const volm3::Arguments args(argv + 2, argv + argc);
    for (const auto& command : volm3::RegisteredCommands()) {
        if (name != command.Name)
            continue;
        try {
            return command.Run(args);
        } catch (const volm3::UsageError& e) {
            std::cerr << "volm3 " << name << ": " << e.what() << '\n';
            return 2;
        } catch (const std::exception& e) {
            std::cerr << "volm3 " << name << ": " << e.what() << '\n';
            return 1;
        }
    }
    // No registered name matched, which exits with status 2 like other usage errors.
    std::cerr << "volm3: unknown command " << name << '\n';
    return 2;
}
