#pragma once
// Command-line options of the form "--name value" (repeatable) and "--flag".
#include <map>
#include <string>
#include <vector>

class Arguments {
  public:
    /// Reads argv[first...]; `valued` options take the next argument, `flags` take none.
    /// False with a one-line reason in `error` for anything else.
    bool Parse(int argc, char** argv, int first, const std::vector<std::string>& valued,
               const std::vector<std::string>& flags, std::string& error);
    /// Last value given for `name`; empty when it was not given.
    std::string Value(const std::string& name) const;
    std::vector<std::string> Values(const std::string& name) const;
    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    /// The first of `names` that was not given, or empty.
    std::string FirstMissing(const std::vector<std::string>& names) const;

  private:
    std::map<std::string, std::vector<std::string>> m_values;
};
