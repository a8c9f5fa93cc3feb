// Fuzzes the readers of the machine's state files: the first input byte chooses the file, the
// rest is its content, read through the reader the program uses, shape checks included.
#include "fuzz_machine.h"
#include "win/machine/attached_drives.h"
#include "win/machine/boot_store.h"
#include "win/machine/device_events.h"
#include "win/machine/disk_layout.h"
#include "win/machine/drive_firmware.h"
#include "win/machine/registry_store.h"
#include "win/machine/services.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace win::machine;

namespace {

// Pairs a state file name with the function that reads it; the file is written under the machine's
// state folder before the function runs.
struct StateReader {
    const char* file;
    void (*read)(const Machine& m);
};

// The first input byte modulo the ten entries picks a reader, so byte 12 picks the third entry,
// "drives.json", and adding or reordering entries changes which byte reaches which reader.
const StateReader kReaders[] = {
    {"registry.json",
     [](const Machine& m) {
         registry::All(m.folder);
         registry::KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Qelvari");
         registry::GetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Qelvari", "Version");
     }},
    {"letters.json", [](const Machine& m) { m.AssignedLetters(); }},
    {"drives.json",
     [](const Machine&) { ReadDriveFirmware(); }},
    {"events.jsonl",
     [](const Machine& m) {
         // Every event read back must be a JSON object whose "kind" is a string.
         for (const auto& event : ReadEvents(m.folder))
             if (!event.is_object() || !event["kind"].is_string())
                 std::abort();
     }},
    {kAttachedFile,
     [](const Machine& m) {
         // ApplyAttached gets a copy, so the machine returned by Current() stays unchanged for
         // later runs.
         Machine copy = m;
         ApplyAttached(copy);
     }},
    {kDeviceEventsFile,
     [](const Machine& m) {
         // Offset 0 reads the file from its start; the errors gathered are not checked.
         uint64_t offset = 0;
         std::vector<std::string> errors;
         ReadDeviceChanges(m.StatePath(kDeviceEventsFile), offset, errors);
     }},
    {"partitions.json", [](const Machine& m) { CurrentDisks(m); }},
    {"disks.json", [](const Machine& m) { CurrentDisks(m); }},
    {"services.json", [](const Machine& m) { ServiceStates(m); }},
    {"bootstore.json",
     [](const Machine& m) {
         nlohmann::json store = ReadBootStore(m);
         BootListing(store, AllBootEntries(store));
     }},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma expression makes the machine once per process, on the first call.
    static bool ready = (fuzzsupport::MakeMachine(), true);
    (void)ready;
    // An empty input has no byte to choose a reader with.
    if (size == 0)
        return 0;
    const StateReader& reader = kReaders[data[0] % std::size(kReaders)];
    std::shared_ptr<const Machine> machine = Current();
    std::string path = machine->StatePath(reader.file);
    {
        // Truncation replaces the previous run's content, and the inner scope closes the stream so
        // the bytes are on disk before the reader opens the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
        if (!out)
            std::abort();
    }
    reader.read(*machine);
    // Removing the file keeps this content from reaching a later run that picks another reader.
    std::remove(path.c_str());
    return 0;
}
