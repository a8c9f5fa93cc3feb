// BootEntry's operations over bcdedit.exe.
#include "boot/BcdeditText.h"
#include "boot/BootEntry.h"

#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"
#include "util/Launchers.h"
#include "util/Registry.h"
#include "win/command_line.h"
#include "win/files.h"
#include "win/process.h"

#include <cstdio>
#include <mutex>

namespace {

constexpr const char* kModule = "BCDEdit";
constexpr const char* kProgramEntries = "Qelvari ZOD Urizavu";
constexpr const char* kBootOrderFile = "bootorder.txt";
constexpr const char* kShimPath = "\\EFI\\Boot\\shim.efi";
constexpr const char* kLegacyLoader = "grldr.mbr";
constexpr const char* kRunOnceName = "QelvariZODUrizavu";
constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr win::DWORD kOutputRead = 8192;

// Owner: the operations of every BootEntry. Scope: one whole operation, from its first tool run
// to its last access to "bootorder.txt"; recursive, since operations call one another.
std::recursive_mutex g_operationLock;

// One argument of a tool's command line by the Windows rules, always in quotes.
std::string Quoted(const std::string& text) {
    std::string argument = win::BuildCommandLine({text});
    return argument.starts_with("\"") ? argument : "\"" + argument + "\"";
}

// A path or identifier handed to the tool: one argument, whatever it holds.
std::string Argument(const std::string& text) {
    return win::BuildCommandLine({text});
}

bool HaveGpt() {
    return g_UpdaterInfo.m_haveGPTPartition.load() != 0;
}

std::string BootOrderPath() {
    return g_UpdaterInfo.m_strTmpPath + kBootOrderFile;
}

// Identifiers of the store's entries described exactly as the program's.
std::vector<std::string> ProgramEntries() {
    std::vector<std::string> found;
    for (const ListingSection& section : ListingSections(RunAndCapture("bcdedit.exe /enum all")))
        if (!section.identifier.empty() && section.description == kProgramEntries)
            found.push_back(section.identifier);
    return found;
}

// The firmware starts one of the program's entries first: a preparation was not undone.
bool ProgramEntryInDisplayOrder() {
    std::string order = RunAndCapture("bcdedit.exe /enum {fwbootmgr}");
    for (const std::string& id : ProgramEntries())
        if (order.find(id) != std::string::npos)
            return true;
    return false;
}

} // namespace

int BootEntry::RunCommand(const std::string& commandLine) {
    std::lock_guard lock(g_operationLock);
    m_strOutput.clear();
    win::SECURITY_ATTRIBUTES inheritable;
    inheritable.inheritHandle = true;
    win::HANDLE read = nullptr, write = nullptr;
    if (!win::CreatePipe(&read, &write, &inheritable, 0))
        return 0;
    win::SetHandleInformation(read, win::HANDLE_FLAG_INHERIT, 0);
    int started = RunHidden(commandLine, write);
    // Ours closed, a tool that ends without a word breaks the pipe instead of blocking the read.
    win::CloseHandle(write);
    int result = 0;
    if (started) {
        char block[kOutputRead];
        win::DWORD n = 0;
        result = win::ReadFile(read, block, sizeof block, &n, nullptr);
        m_strOutput.assign(block, n);
    }
    win::CloseHandle(read);
    return result;
}

int BootEntry::SaveBootOrder(const std::string& path) {
    std::lock_guard lock(g_operationLock);
    std::string order = RunAndCapture("bcdedit.exe /enum {fwbootmgr}");
    win::FILE* file = win::fopen(path, "wt");
    if (!file)
        return -1;
    win::fwrite(order.data(), 1, order.size(), file);
    win::fclose(file);
    return 0;
}

int BootEntry::RestoreBootOrder(const std::string& path) {
    std::lock_guard lock(g_operationLock);
    win::FILE* file = win::fopen(path, "rt");
    if (!file)
        return -1;
    std::string saved;
    char block[4096];
    while (size_t n = win::fread(block, 1, sizeof block, file))
        saved.append(block, n);
    win::fclose(file);
    SavedDisplayOrder order = ReadSavedDisplayOrder(saved);
    if (order.kind == SavedDisplayOrder::Invalid) {
        std::fputs("\nInvalid boot order.", stdout);
        std::fflush(stdout);
        return -1;
    }
    if (order.kind == SavedDisplayOrder::Nothing)
        return 0;
    if (!RunCommand(order.command))
        return -1;
    if (win::GetFileAttributesA(path) != win::INVALID_FILE_ATTRIBUTES)
        win::DeleteFileA(path);
    return 0;
}

void BootEntry::CleanupFFUEntries() {
    std::lock_guard lock(g_operationLock);
    DebugTrace("CleanupFFUEntries()\r\n");
    std::string listing = RunAndCapture("bcdedit.exe /enum all");
    if (!listing.empty()) {
        DebugTrace("before while()\r\n");
        for (std::string_view line : ListingLines(listing))
            DebugTrace("strNameValue = %.*s\r\n", static_cast<int>(line.size()), line.data());
        for (const ListingSection& section : ListingSections(listing))
            if (!section.other.empty() &&
                section.description.find(kProgramEntries) != std::string::npos)
                DeleteBCDEntry(section.identifier);
    }
    DebugTrace("CleanupFFUEntries() end\r\n");
}

std::string BootEntry::FindEntryByDescription(const std::string& description) {
    std::lock_guard lock(g_operationLock);
    return FindIdentifierByDescription(RunAndCapture("bcdedit.exe /enum"), description);
}

int BootEntry::DeleteBCDEntry(const std::string& identifier) {
    if (identifier.empty())
        return 0;
    std::lock_guard lock(g_operationLock);
    DebugTrace("DeleteBCDEntry(%s)\r\n", identifier.c_str());
    return RunCommand("bcdedit.exe /delete " + Argument(identifier));
}

int BootEntry::CreateBootEntry(const std::string& description) {
    std::lock_guard lock(g_operationLock);
    const bool gpt = HaveGpt();
    DebugTrace("CreateBootEntry()\r\n");
    DebugTrace("g_UpdaterInfo.m_haveGPTPartition  = %d\r\n", gpt ? 1 : 0);
    // An earlier preparation that was never undone (its run killed) holds the order from before
    // it: saving the order it left would lose that one for good.
    if (gpt && win::GetFileAttributesA(BootOrderPath()) != win::INVALID_FILE_ATTRIBUTES &&
        ProgramEntryInDisplayOrder())
        RestoreBootOrder(BootOrderPath());
    CleanupFFUEntries();
    // Each command after the entry exists undoes everything when it does not run.
    auto runOrUndo = [&](const std::string& commandLine) {
        if (RunCommand(commandLine))
            return true;
        DeleteBootEntry(*this);
        return false;
    };
    auto takeIdentifier = [&] {
        m_strDescription = description;
        UUID = FirstIdentifier(m_strOutput);
        if (UUID.empty())
            DebugTrace("Fail to get UUID\r\n");
        return !UUID.empty();
    };
    if (gpt) {
        if (SaveBootOrder(BootOrderPath()) != 0)
            return 0;
        if (!RunCommand("bcdedit.exe /copy {bootmgr} /d " + Quoted(description)) ||
            !takeIdentifier())
            return 0;
        DebugTrace("bootEntry.UUID : %s\r\n", UUID.c_str());
        if (!runOrUndo("bcdedit.exe /set " + Argument(UUID) + " path " + Argument(kShimPath)))
            return 0;
        DebugTrace("set boot path : %s\r\n", kShimPath);
        if (!runOrUndo("bcdedit.exe /set {fwbootmgr} displayorder " + Argument(UUID) +
                       " {bootmgr}"))
            return 0;
        DebugTrace("set {fwbootmgr} displayorder\r\n");
    } else {
        UUID = FindEntryByDescription(description);
        if (UUID.empty() && (!RunCommand("bcdedit.exe /create /d " + Quoted(description) +
                                         " /application bootsector") ||
                             !takeIdentifier()))
            return 0;
        const std::string id = Argument(UUID);
        if (!runOrUndo("bcdedit.exe /set " + id + " device partition=C:") ||
            !runOrUndo("bcdedit.exe /set " + id + " path " +
                       Argument(std::string("\\") + kLegacyLoader)) ||
            !runOrUndo("bcdedit.exe /bootsequence " + id + " /addfirst"))
            return 0;
    }
    std::string cleanup = Quoted(g_UpdaterInfo.m_strExePath) + " -ICLEAN " + UUID;
    if (SetRunOnceCommand(kRunOnceName, cleanup) != 0) {
        DeleteBootEntry(*this);
        return 0;
    }
    return 1;
}

int BootEntry::DeleteBootEntry(BootEntry be) {
    std::lock_guard lock(g_operationLock);
    DebugTrace("%s--DeleteBootEntry()\r\n", kModule);
    if (HaveGpt())
        RestoreBootOrder(BootOrderPath());
    if (removeUpdateFiles)
        removeUpdateFiles(g_UpdaterInfo.m_strSystemRoot);
    DebugTrace("be.UUID = %s\r\n", be.UUID.c_str());
    if (!be.UUID.empty())
        DeleteBCDEntry(be.UUID);
    CleanupFFUEntries();
    // The clean-up keeps an entry listed last with nothing after it: one a killed preparation
    // created and never finished (a new run does not know its identifier).
    for (const std::string& id : ProgramEntries())
        DeleteBCDEntry(id);
    DebugTrace("Remove RunOnce key to cleanup after firmware update is done\r\n");
    RegRemoveStringKey(win::HKEY_LOCAL_MACHINE, kRunOnceKey, kRunOnceName);
    DebugTrace("%s--DeleteBootEntry() end\r\n", kModule);
    return 1;
}
