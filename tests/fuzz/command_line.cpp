// Fuzzes the Windows command-line splitter: any text splits without fault, and a command line
// built from arguments splits back into the same arguments, both for the arguments the input
// splits into and for the input cut at its NUL bytes (quotes, backslashes and blanks anywhere).
#include "win/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void CheckRoundTrip(const std::vector<std::string>& arguments) {
    if (win::SplitCommandLine(win::BuildCommandLine(arguments)) != arguments)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> split = win::SplitCommandLine(input);
    for (const std::string& argument : split)
        if (argument.find_first_of(" \t") != std::string::npos && input.find('"') == std::string::npos)
            std::abort(); // a blank stays inside an argument only when quoted
    CheckRoundTrip(split);

    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        size_t end = input.find('\0', start);
        pieces.push_back(input.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    CheckRoundTrip(pieces);
    return 0;
}
