/*
 * Registers compose and parse subcommands whose handlers take no action and return exit status 0.
 */
#include "commands.h"

namespace {
int RunCompose(const volm3::Arguments&) { return 0; }
int RunParse(const volm3::Arguments&) { return 0; }
const volm3::CommandRegistration compose{"compose", "TRIGGER [FIELD ...]", RunCompose};
const volm3::CommandRegistration parse{"parse", "", RunParse};
}  // namespace
