#include "app/ProgramModule.h"

#include "win/modules.h"

#include <gio/gio.h>

extern "C" GResource* qzu_program_resource(void);

void RegisterProgramResources() {
    win::SetProgramResources(qzu_program_resource());
}
