/*
 * Defines the one shared state object the program reaches as g_UpdaterInfo.
 */
#include "app/UpdaterInfo.h"

UpdaterInfo g_UpdaterInfo;
