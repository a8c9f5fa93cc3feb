// A first copy that only holds the single-instance guard, until it is killed: the tests kill it
// to show that a dead copy does not keep the next start out.
#include "core/UpdaterInfo.h"

#include <cstdio>
#include <unistd.h>

int main() {
    if (!g_UpdaterInfo.m_interProcess.Start() || !g_UpdaterInfo.m_interProcess.StartListener())
        return 1;
    std::puts("guard running");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
