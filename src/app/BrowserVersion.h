#pragma once

/// Major version of the installed Internet Explorer from the registry, or -1 when unreadable.
int GetInternetExplorerVersion();

/// Major version in a dotted version text; -1 when there is no number before a ".".
int MajorVersionOf(const char* text);
