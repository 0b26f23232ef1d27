#include "cli.h"
#include "commands.h"

#include <QCoreApplication>

#include <exception>
#include <iostream>

namespace {

const volm3::Command Commands[] = {
    {"compose",
     "[--delimiter C] [--connection-type 1|2|3] [--client-number N] [--serial N] [--repeat N] "
     "[--scrambled] TRIGGER [FIELD ...]",
     volm3::RunCompose},
    {"parse", "[--delimiter C] [--connection-type 1|2|3]", volm3::RunParse},
};

void PrintUsage(std::ostream& Out)
{
    Out << "usage: volm3 COMMAND [OPTIONS] [--] [ARGUMENTS]\n";
    for (const auto& command : Commands)
        Out << "  volm3 " << command.Name << ' ' << command.Synopsis << '\n';
}

}  // namespace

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
    for (const auto& command : Commands) {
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
    std::cerr << "volm3: unknown command " << name << '\n';
    return 2;
}
