#include "win/machine/tool_stall.h"

#include "win/machine/machine.h"

#include <unistd.h>

namespace win::machine {

void StallIfAsked(const ToolFailure& failure, const std::string& tool, const std::string& command) {
    if (failure.fail != "stall" || !failure.On(command))
        return;
    LogEvent(tool, {{"stalled", command}, {"pid", static_cast<long>(::getpid())}});
    for (;;)
        ::pause();
}

} // namespace win::machine
