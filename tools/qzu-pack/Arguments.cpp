/*
 * Parses the words after index `first` into a map from option name to every value given for it, in
 * order. A flag maps to an empty list, so only its presence is recorded. Value returns the last
 * value and Values returns all of them. FirstMissing relies on Value, so an absent name, a flag,
 * and an empty value all count as missing.
 */
#include "Arguments.h"

#include <algorithm>

bool Arguments::Parse(int argc, char** argv, int first, const std::vector<std::string>& valued,
                      const std::vector<std::string>& flags, std::string& error) {
    auto known = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (int i = first; i < argc; ++i) {
        std::string name = argv[i];
        if (known(flags, name)) {
            // Creates an empty entry so that Has reports the flag. Repeating the flag changes
            // nothing.
            m_values[name];
        } else if (known(valued, name)) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            // The pre-increment consumes the value word, so "--model a --model b" stores {a, b}.
            m_values[name].push_back(argv[++i]);
        } else {
            error = "unknown argument " + name;
            return false;
        }
    }
    return true;
}

std::string Arguments::Value(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() || it->second.empty() ? "" : it->second.back();
}

std::vector<std::string> Arguments::Values(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::vector<std::string>{} : it->second;
}

std::string Arguments::FirstMissing(const std::vector<std::string>& names) const {
    for (const auto& name : names)
        if (Value(name).empty())
            return name;
    return "";
}
