#pragma once
// Windows command lines: one text that a program splits into its arguments by fixed rules.
#include <string>
#include <vector>

namespace win {

/// Joins `arguments` into one command line that SplitCommandLine gives back unchanged. An
/// argument that is empty or holds a blank, tab, line break or quote is put in quotes; inside
/// them each quote is escaped by a backslash and the backslashes before it, or before the
/// closing quote, are doubled. Other arguments stay as they are.
std::string BuildCommandLine(const std::vector<std::string>& arguments);

/// The arguments of `commandLine` by the Windows rules: blanks and tabs separate arguments
/// outside quotes; a quote starts or ends a quoted part, and "" inside one stands for a quote;
/// 2n backslashes before a quote give n backslashes and the quote acts, 2n+1 give n backslashes
/// and a literal quote; backslashes before anything else stay as they are.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

} // namespace win
