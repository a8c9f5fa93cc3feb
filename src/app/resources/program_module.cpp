#include "app/ProgramModule.h"

#include "win/modules.h"

// The build's compiled resource table; the layer takes it as an opaque table.
extern "C" void* qzu_program_resource(void);

void RegisterProgramResources() {
    win::SetProgramResources(qzu_program_resource());
}
