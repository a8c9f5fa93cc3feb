/*
 * Fills a template's tags in one left-to-right pass over the work text.
 */
#include "ui/TagReplace.h"

int Replace(std::string& text, std::string_view tag, std::string_view with) {
    // An empty tag would match at every position, so it is refused.
    if (tag.empty())
        return 0;
    int count = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) {
        text.replace(at, tag.size(), with);
        // Searching on after the inserted text keeps a `with` that contains the tag from being
        // filled again without end.
        at += with.size();
        ++count;
    }
    return count;
}
