#pragma once

/// Makes the program's compiled-in resource table (templates, strings, version, engine) the
/// resource table of the program module. Runs first thing in the process.
void RegisterProgramResources();
