#pragma once
// The commands a batch line runs: attrib, del, rmdir, echo, pause, and programs of the machine.
#include "win/machine/machine.h"

#include <string>
#include <vector>

namespace cmd {

/// One command of a batch line, its words split the interpreter's way (quotes kept).
struct Command {
    std::vector<std::string> words;
    std::string text;     ///< the line as written, without the redirection
    std::string redirect; ///< host path its output goes to; empty: standard output
    bool append = false;
};

/// The words of `text`: blanks and tabs separate them outside quotes, quotes stay in the word.
std::vector<std::string> SplitWords(const std::string& text);

/// Host path of a Windows path on `m`; a relative one lies in the current folder.
std::string HostPath(const win::machine::Machine& m, const std::string& winPath);

/// Runs `command` and returns its exit code, which becomes the ERRORLEVEL.
int Run(const win::machine::Machine& m, const Command& command);

} // namespace cmd
