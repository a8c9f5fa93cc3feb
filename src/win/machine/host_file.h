#pragma once
// Whole files of the host, for the machine and the programs that link it (engine, tools).
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace win::machine {

/// The bytes of the regular host file at `path`; nullopt when it cannot be read, with a one-line
/// reason naming the file in `error` when one is given.
std::optional<std::string> ReadHostFile(const std::string& path, std::string* error = nullptr);

/// Replaces `path` whole: `fill` writes a uniquely named temporary file beside it
/// (`<path>.tmp.XXXXXX`, mode `mode`), which is flushed to disk and renamed over `path`, and then
/// the folder is flushed. A crash leaves the old or the new file, never a mix. `fill` returns
/// false (setting `error`) to give up; on any failure no file is left behind and `error` holds
/// one line.
bool WriteFileAtomically(const std::string& path, unsigned mode,
                         const std::function<bool(std::FILE*, std::string&)>& fill,
                         std::string& error);
/// The same with the whole content at hand.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode,
                         std::string& error);

/// The suffix of the temporary files `WriteFileAtomically` makes beside `path`.
inline constexpr const char* kTemporarySuffix = ".tmp.";

} // namespace win::machine
