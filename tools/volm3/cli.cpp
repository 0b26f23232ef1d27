/*
 * Parses subcommand arguments against a list of option specs into a map from option name to every
 * value given. Typed getters read from that map, with the last value winning. ParseInteger also
 * checks numbers for ParseHostPort and Integer, and every rejection is a UsageError.
 */
#include "cli.h"

#include <charconv>
#include <iostream>
#include <iterator>

namespace volm3 {

namespace {

const OptionSpec* FindSpec(const std::vector<OptionSpec>& Specs, const std::string& Name)
{
    for (const auto& spec : Specs)
        if (spec.Name == Name)
            return &spec;
    return nullptr;
}

} // namespace

Options::Options(const std::vector<std::string>& Args, const std::vector<OptionSpec>& Specs)
{
    std::size_t i = 0;
    for (; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // The first argument not starting with "--", including "-" and "-x", ends the options.
        // Everything from there on is positional.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0)
            break;
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        // Splits at the first '='. "--x=" gives an empty inline value.
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec* spec = FindSpec(Specs, name);
        if (!spec)
            throw UsageError("unknown option " + name);
        // Without '=', the next argument is taken as the value even if it starts with "--".
        if (spec->TakesValue && !inlineValue) {
            if (i + 1 >= Args.size())
                throw UsageError("option " + name + " needs a value");
            value = Args[++i];
        } else if (!spec->TakesValue && inlineValue) {
            throw UsageError("option " + name + " takes no value");
        }
        auto& slot = m_values[name];
        // Flags store an empty string, so a repeated flag is caught here too.
        if (!slot.empty() && !spec->Repeatable)
            throw UsageError("option " + name + " given twice");
        slot.push_back(value);
    }
    m_positional.assign(Args.begin() + static_cast<std::ptrdiff_t>(i), Args.end());
}

bool Options::Has(const std::string& Name) const
{
    return m_values.count(Name) != 0;
}

std::string Options::Value(const std::string& Name, const std::string& Default) const
{
    auto it = m_values.find(Name);
    // With repeats allowed, the last value given wins.
    return it == m_values.end() ? Default : it->second.back();
}

std::vector<std::string> Options::Values(const std::string& Name) const
{
    auto it = m_values.find(Name);
    return it == m_values.end() ? std::vector<std::string> {} : it->second;
}

std::int64_t Options::Integer(
    const std::string& Name, std::int64_t Min, std::int64_t Max, std::int64_t Default) const
{
    // The default is returned as is, without the range check.
    return Has(Name) ? ParseInteger(Value(Name), Min, Max, Name) : Default;
}

char Options::Character(const std::string& Name, char Default) const
{
    if (!Has(Name))
        return Default;
    const std::string value = Value(Name);
    if (value.size() != 1)
        throw UsageError(Name + " must be a single character");
    return value[0];
}

std::int64_t ParseInteger(
    const std::string& Text, std::int64_t Min, std::int64_t Max, const std::string& What)
{
    std::int64_t value = 0;
    const char* end = Text.data() + Text.size();
    auto [ptr, ec] = std::from_chars(Text.data(), end, value);
    // from_chars takes a leading '-' but not '+' or spaces. Trailing characters, empty text and
    // values too big for 64 bits are all rejected here.
    if (Text.empty() || ec != std::errc() || ptr != end)
        throw UsageError(What + ": not a whole number: " + Text);
    if (value < Min || value > Max)
        throw UsageError(What + ": " + Text + " is out of range " + std::to_string(Min) + ".."
            + std::to_string(Max));
    return value;
}

HostPort ParseHostPort(const std::string& Text, const std::string& What)
{
    // Splits at the last colon, so "::1:80" gives host "::1". An empty host is rejected, and an
    // empty port fails in ParseInteger.
    const auto colon = Text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError(What + ": expected HOST:PORT, got " + Text);
    HostPort result;
    result.Host = Text.substr(0, colon);
    result.Port = static_cast<int>(ParseInteger(Text.substr(colon + 1), 0, 65535, What + " port"));
    return result;
}

std::string ReadStdin()
{
    std::cin >> std::noskipws;
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

} // namespace volm3
