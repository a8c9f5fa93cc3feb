#pragma once
// The shell's "open" verb for web addresses (the desktop's default browser, xdg-open) and batch
// files (the command interpreter of the machine's System32 folder).
#include "win/window.h"

#include <string>

namespace win {

constexpr intptr_t SE_ERR_FNF = 2;
constexpr intptr_t SE_ERR_NOASSOC = 31;

/// An http or https address with a host and no blanks or control characters.
bool IsWebAddress(const std::string& address);

/// "open" (or no verb) on a web address with no parameters starts the default browser with it
/// and returns a value above 32; with QZU_HEADLESS=1 no browser is started. "open" on a ".bat"
/// file runs it through "cmd.exe /c" with `parameters`, starting in `directory` (empty: the
/// caller's), hidden for SW_HIDE, without waiting; above 32 once started, SE_ERR_FNF when the
/// file or the interpreter is missing. Anything else is refused (SE_ERR_NOASSOC) and logged, so
/// no outside text can start another program; SE_ERR_FNF when no browser launcher is installed.
/// Every call is recorded in the machine's event log.
intptr_t ShellExecuteA(HWND hwnd, const char* verb, const std::string& file,
                       const std::string& parameters, const std::string& directory, int show);

} // namespace win
