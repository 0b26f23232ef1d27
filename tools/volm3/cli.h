#pragma once

// Command-line handling shared by the volm3 subcommands: options first,
// "--" ends them, then positional arguments. Bad input throws UsageError,
// which main turns into one line on standard error and exit status 2.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace volm3 {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    std::string Name; // with the leading "--"
    bool TakesValue;
    bool Repeatable = false;
};

class Options {
public:
    Options(const std::vector<std::string>& Args, const std::vector<OptionSpec>& Specs);

    bool Has(const std::string& Name) const;
    std::string Value(const std::string& Name, const std::string& Default = {}) const;
    std::vector<std::string> Values(const std::string& Name) const;
    std::int64_t Integer(
        const std::string& Name, std::int64_t Min, std::int64_t Max, std::int64_t Default) const;
    char Character(const std::string& Name, char Default) const;
    const std::vector<std::string>& Positional() const { return m_positional; }

private:
    std::map<std::string, std::vector<std::string>> m_values;
    std::vector<std::string> m_positional;
};

// A whole decimal number in [Min, Max]; throws UsageError naming What otherwise.
std::int64_t ParseInteger(
    const std::string& Text, std::int64_t Min, std::int64_t Max, const std::string& What);

// HOST:PORT with a port 0..65535.
struct HostPort {
    std::string Host;
    int Port = 0;
};
HostPort ParseHostPort(const std::string& Text, const std::string& What);

// The whole of standard input as bytes.
std::string ReadStdin();

} // namespace volm3
