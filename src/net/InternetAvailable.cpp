/*
 * Reports online only when InternetGetConnectedState succeeds and the updater's main URL is set;
 * the returned flags are only logged.
 */
#include "core/UpdaterInfo.h"
#include "net/HttpTransfer.h"
#include "util/DebugTrace.h"
#include "win/internet.h"

bool IsInternetAvailable() {
    win::DWORD flags = 0;
    if (!win::InternetGetConnectedState(&flags, 0))
        return false;
    DebugTrace("%s--InternetGetConnectedState - 0x%x \n", "VaroRezizuruv", flags);
    if (g_UpdaterInfo.m_strMainUrl.empty()) {
        DebugTrace("%s--m_strMainUrl is empty \n", "VaroRezizuruv");
        return false;
    }
    return true;
}
