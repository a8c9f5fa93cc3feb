#include "app/ProgramModule.h"

int main() {
    RegisterProgramResources();
    return 0;
}
