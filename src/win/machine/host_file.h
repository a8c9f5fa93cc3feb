#pragma once
// Whole files of the host, for the machine and the programs that link it (engine, tools).
#include <optional>
#include <string>

namespace win::machine {

/// The bytes of the host file at `path`; nullopt when it cannot be opened.
std::optional<std::string> ReadHostFile(const std::string& path);

} // namespace win::machine
