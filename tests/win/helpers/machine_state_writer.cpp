// Writes the state of the machine named by QZU_MACHINE, for the machine-state tests:
//   machine_state_writer write <tag> <count>   values and drives as WriteValuesAndDrives
//   machine_state_writer grow                  values v000000, v000001, ... after those already
//                                              there, one save each, until killed
#include "state_writes.h"
#include "win/machine/machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Grow() {
    const std::string filler(4096, 'x');
    auto stored = win::machine::registry::All(win::machine::Current()->folder);
    for (size_t i = stored[qzutest::kWrittenKey].size();; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "v%06zu", i);
        if (!win::machine::registry::SetValue(qzutest::kWrittenKey, name,
                                              {1, filler + name + '\0'}))
            return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 4)
        return qzutest::WriteValuesAndDrives(argv[2], std::atoi(argv[3])) ? 0 : 1;
    if (command == "grow" && argc == 2)
        return Grow();
    std::fprintf(stderr, "usage: machine_state_writer write <tag> <count> | grow\n");
    return 2;
}
