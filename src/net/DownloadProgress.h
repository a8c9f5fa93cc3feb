#pragma once
// The progress record of an HTTP transfer: who hears how it goes, and how it is stopped.

/// Progress function: phase, total size, bytes so far, user value, context, flag. A non-zero
/// answer aborts the transfer. Called from the waiting thread and from the transfer's worker,
/// never from both at once.
using DownloadProgressCallback = int (*)(int phase, int total, double soFar, int userValue,
                                         void* context, int flag);

struct DownloadProgress {
    DownloadProgressCallback pfnCallback = nullptr; ///< null: no progress reports
    void* pContext = nullptr;
    int nProgressFlag = 0; ///< the flag while data moves
    int nUserValue = 0;
};
