#include "app/InterProcess.h"

#include "util/DebugTrace.h"

// The guard's shared memory and events arrive with the single-instance work; until then start-up
// goes on as a first copy would.
bool CInterProcess::Start() {
    DebugTrace("%s--Init: single-instance guard not built yet; starting as the only copy\n",
               "InterProcess");
    return true;
}

void CInterProcess::Stop() {}
