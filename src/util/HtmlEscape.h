#pragma once
// Outside text (from a drive, a release profile, the server or the command line) made safe to
// place in a page as plain text. Culture texts and templates are markup and never pass here.
#include <string>
#include <string_view>

/// `text` with &, <, >, " and ' written as character references.
std::string HtmlEscape(std::string_view text);
