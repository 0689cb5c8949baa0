/*
 * Parses a verb's argument list once, in the constructor, into named option values and plain
 * operands, checking each option against the verb's OptionSpec list. The accessors (Has, Text,
 * Required, Number) then only read the stored map, keyed by the option's name with its dashes. A
 * later occurrence of an option overwrites an earlier one. Operands is a separate check that the
 * verb calls to enforce how many operands it takes. ParseNumber is shared by Number and by callers
 * that parse their own texts.
 */
#include "tools/velmor/CommandLine.h"

namespace {

// A lone "-" is an operand, while any "-x" counts as an option, so a short option missing from the
// specs fails as unknown.
bool IsOptionLike(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

CCommandLine::CCommandLine(const std::vector<std::string>& args, std::initializer_list<OptionSpec> options)
    : m_specs(options) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Once "--" has been seen, every later argument is an operand, including a second "--".
        if (optionsEnded || !IsOptionLike(arg)) {
            m_operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The split is at the first '=', so "--host=a=b" gives the value "a=b".
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        const OptionSpec* spec = Find(name);
        if (!spec) throw CUsageError("unknown option " + Quoted(name));
        if (!spec->valueName) {
            if (equals != std::string::npos) throw CUsageError(name + " takes no value");
            // A flag is recorded as an empty value, so Has finds it and Text returns "".
            m_values[name];
        } else if (equals != std::string::npos) {
            m_values[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken verbatim even when it starts with '-': "--host
            // --no-start" makes "--no-start" the host.
            m_values[name] = args[++i];
        } else {
            throw CUsageError(name + " needs a value: " + name + " " + spec->valueName);
        }
    }
}

const OptionSpec* CCommandLine::Find(std::string_view option) const {
    for (const OptionSpec& spec : m_specs) {
        if (option == spec.name) return &spec;
    }
    return nullptr;
}

bool CCommandLine::Has(std::string_view option) const { return m_values.find(option) != m_values.end(); }

std::string CCommandLine::Text(std::string_view option, std::string_view fallback) const {
    auto found = m_values.find(option);
    return found == m_values.end() ? std::string(fallback) : found->second;
}

// An empty value counts as missing, so "--key=" fails here just as an absent --key does.
std::string CCommandLine::Required(std::string_view option) const {
    std::string value = Text(option);
    if (value.empty()) {
        const OptionSpec* spec = Find(option);
        throw CUsageError(std::string(option) + " " + (spec && spec->valueName ? spec->valueName : "") +
                          " is required");
    }
    return value;
}

uint64_t CCommandLine::Number(std::string_view option, uint64_t minimum, uint64_t maximum, uint64_t fallback) const {
    auto found = m_values.find(option);
    return found == m_values.end() ? fallback : ParseNumber(option, found->second, minimum, maximum);
}

// With names {"HOST", "[FILE]"}: no operands throws "missing HOST", one or two pass, and a third
// operand is an unexpected argument. The loop stops at the first optional name that has no
// operand.
const std::vector<std::string>& CCommandLine::Operands(std::initializer_list<const char*> names) const {
    size_t index = 0;
    for (const char* name : names) {
        bool optional = name[0] == '[';
        if (index >= m_operands.size()) {
            if (optional) break;
            throw CUsageError(std::string("missing ") + name);
        }
        ++index;
    }
    if (m_operands.size() > names.size()) throw UnexpectedArgument(m_operands[names.size()]);
    return m_operands;
}

uint64_t ParseNumber(std::string_view what, std::string_view text, uint64_t minimum, uint64_t maximum) {
    uint64_t value = 0;
    // More than 20 characters is rejected up front, since the largest uint64_t has 20 digits.
    bool valid = !text.empty() && text.size() <= 20;
    for (char c : text) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // value*10+digit fits exactly when value <= floor((MAX-digit)/10); from
        // 1844674407370955161, digit 5 passes (limit ...161) and digit 6 overflows (limit ...160).
        if (value > (UINT64_MAX - digit) / 10) {
            valid = false;
            break;
        }
        value = value * 10 + digit;
    }
    if (!valid || value < minimum || value > maximum) {
        throw CUsageError(std::string(what) + ": " + Quoted(text) + " is not a number from " + std::to_string(minimum) +
                          " to " + std::to_string(maximum));
    }
    return value;
}

CUsageError UnexpectedArgument(std::string_view argument) {
    return CUsageError("unexpected argument " + Quoted(argument));
}
