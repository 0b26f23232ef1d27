// volm3 auction: a simulated auction that plays every peer the client talks
// to, from one JSON configuration (see auctionconfig.h for its keys).

#include "auction/auction.h"
#include "auction/auctionconfig.h"
#include "auction/auctionlog.h"
#include "auction/clientsettings.h"
#include "cli.h"
#include "commands.h"

#include <QCoreApplication>

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

// Reads the whole file in binary; a file that cannot be opened becomes a usage error naming the
// path.
std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        throw volm3::UsageError("cannot read " + Path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int RunAuction(const volm3::Arguments& Args)
{
    // The flag marks options that take a value.
    const volm3::Options opts(Args,
        { { "--config", true }, { "--log", true }, { "--print-config", false },
            { "--client-settings", false }, { "--transactions", true } });
    if (!opts.Positional().empty())
        throw volm3::UsageError("unexpected argument " + opts.Positional()[0]);
    // --print-config takes precedence over every other option and needs no configuration file.
    if (opts.Has("--print-config")) {
        std::cout << volm3::auction::ConfigJson(volm3::auction::DefaultConfig()) << std::flush;
        return 0;
    }
    if (!opts.Has("--config"))
        throw volm3::UsageError("missing --config FILE (--print-config writes the defaults)");
    volm3::auction::Config config;
    // Configuration parse errors are reported as usage errors, like bad command lines.
    try {
        config = volm3::auction::ParseConfig(ReadFile(opts.Value("--config")));
    } catch (const std::runtime_error& error) {
        throw volm3::UsageError(error.what());
    }
    // With --client-settings the command only writes the client's settings and returns without
    // running the auction.
    if (opts.Has("--client-settings")) {
        volm3::auction::WriteClientSettings(config, opts.Value("--transactions"));
        return 0;
    }
    volm3::auction::AuctionLog log(opts.Value("--log"));
    volm3::auction::Auction auction(std::move(config), log);
    // The log and auction live in this frame until the Qt event loop returns, on "quit" or a
    // signal.
    return QCoreApplication::exec();
}

const volm3::CommandRegistration auction { "auction",
    "(--print-config | --config FILE [--log FILE] | --config FILE --client-settings "
    "[--transactions FILE])   (runs until \"quit\" on standard input or a signal)",
    RunAuction };

} // namespace
