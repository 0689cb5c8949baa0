#pragma once
// The one parser of every verb's arguments. Options are "--name VALUE" or
// "--name=VALUE", flags "--name", anywhere among the operands; "--" ends the
// options, and "-" is an operand. Whatever cannot be run is a CUsageError that
// names the argument at fault; the dispatcher prints it with the verb's synopsis.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class CUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    const char* name;       // with its dashes: "--folder"
    const char* valueName;  // what the value is ("DIR"); null for a flag
};

class CCommandLine {
public:
    CCommandLine(const std::vector<std::string>& args, std::initializer_list<OptionSpec> options);

    bool Has(std::string_view option) const;
    // The value given last, or `fallback` when the option is not given.
    std::string Text(std::string_view option, std::string_view fallback = {}) const;
    // A value that must be given, and not empty.
    std::string Required(std::string_view option) const;
    // A decimal number from `minimum` to `maximum`; `fallback` when not given.
    uint64_t Number(std::string_view option, uint64_t minimum, uint64_t maximum, uint64_t fallback) const;

    // The operands, checked against their names in order: "HOST" must be given,
    // "[FILE]" may be left out, and nothing may follow the last name.
    const std::vector<std::string>& Operands(std::initializer_list<const char*> names) const;

private:
    const OptionSpec* Find(std::string_view option) const;

    std::vector<OptionSpec> m_specs;
    std::map<std::string, std::string, std::less<>> m_values;
    std::vector<std::string> m_operands;
};

// `text` as a plain decimal number from `minimum` to `maximum`; otherwise a
// CUsageError that names `what` and the range.
uint64_t ParseNumber(std::string_view what, std::string_view text, uint64_t minimum, uint64_t maximum);
// The error for an operand that the verb has no place for.
CUsageError UnexpectedArgument(std::string_view argument);
