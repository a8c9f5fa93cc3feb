/*
 * Copies the format character by character and puts the next argument in place of each "%s".
 * FormatText("%s of %s", {"3"}) gives "3 of ", and "%d" is copied as "%d".
 */
#include "ui/FormatText.h"

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        char kind = format[i + 1];
        if (kind == 's') {
            if (next != args.end())
                out += *next++;
            ++i;
        } else if (kind == '%') {
            out += '%';
            ++i;
        } else {
            out += '%';
        }
    }
    return out;
}
