#pragma once
// Whole-file reads and all-or-nothing writes on the host.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

/// The content of `path`; nullopt with a one-line reason in `error`.
std::optional<std::string> ReadFile(const std::string& path, std::string& error);

/// Writes `path` through `fill` into a temporary file beside it, then renames it over `path` with
/// `mode`, so a failure leaves no file behind. `fill` returns false (setting `error`) to give up.
bool WriteFileAtomically(const std::string& path, unsigned mode,
                         const std::function<bool(std::FILE*, std::string&)>& fill,
                         std::string& error);
