#pragma once
// The template store: the page templates, read once from the program's HTML resources into the
// state record when the layer manager is made.
#include "win/types.h"

class DebugSnapshot;

/// Loads templates 149 to 270 (HTML resources) of `module` (null: the program) into the m_strHtml*
/// fields of g_UpdaterInfo, each exactly its resource's bytes; a missing one reads as empty. The
/// page copy (163) is loaded only in debug mode, and then `snapshot` takes it too.
void LoadTemplates(DebugSnapshot& snapshot, win::HMODULE module = nullptr);
