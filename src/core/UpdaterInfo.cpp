/*
 * Defines the single global state record the whole program shares.
 */
#include "core/UpdaterInfo.h"

UpdaterInfo g_UpdaterInfo;
