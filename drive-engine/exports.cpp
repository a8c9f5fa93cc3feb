// Placeholder until the simulated engine lands: only the debug switch.
#include <cstdint>
extern "C" __attribute__((visibility("default"))) void engShowDebugLog(uint8_t) {}
