#include "engine/Engine.h"

#include "util/DebugTrace.h"
#include "win/files.h"
#include "win/modules.h"

namespace {

constexpr const char* kModule = "Engine";

template <class Fn> void Bind(win::HMODULE library, Fn& field, const char* name) {
    field = reinterpret_cast<Fn>(win::GetProcAddress(library, name));
}

} // namespace

bool Engine::LoadEngine(const std::string& path) {
    if (win::GetFileAttributesA(path) == win::INVALID_FILE_ATTRIBUTES) {
        DebugTrace("%s - LoadEngine: File does not exist=%s.\n", kModule, path.c_str());
        return false;
    }
    ReleaseEngine();
    m_hLibrary = win::LoadLibraryA(path);
    if (!m_hLibrary) {
        DebugTrace("%s - LoadEngine: Failed to load library.\n", kModule);
        return false;
    }
    DebugTrace("%s - LoadEngine: Succeeded to load library.\n", kModule);
    Bind(m_hLibrary, engDoDeviceScan, "engDoDeviceScan");
    Bind(m_hLibrary, engDeviceOpen, "engDeviceOpen");
    Bind(m_hLibrary, engDeviceOpenCSMI, "engDeviceOpenCSMI");
    Bind(m_hLibrary, engGetDevice, "engGetDevice");
    Bind(m_hLibrary, engUpdateDevice, "engUpdateDevice");
    Bind(m_hLibrary, engSelectDevice, "engSelectDevice");
    Bind(m_hLibrary, engSelectDevicebyDriveNum, "engSelectDevicebyDriveNum");
    Bind(m_hLibrary, engUnselectDevice, "engUnselectDevice");
    Bind(m_hLibrary, engGetSelectedDriveNum, "engGetSelectedDriveNum");
    Bind(m_hLibrary, engSelectedDeviceInfo, "engSelectedDeviceInfo");
    Bind(m_hLibrary, engDownloadMicrocode, "engDownloadMicrocode");
    Bind(m_hLibrary, engSmartSelfTest, "engSmartSelfTest");
    Bind(m_hLibrary, engCancelSmartSelfTest, "engCancelSmartSelfTest");
    Bind(m_hLibrary, engGetSmartInfo, "engGetSmartInfo");
    Bind(m_hLibrary, engSecurityErase, "engSecurityErase");
    Bind(m_hLibrary, engSanitizeStatus, "engSanitizeStatus");
    Bind(m_hLibrary, engSanitize, "engSanitize");
    Bind(m_hLibrary, engTrim, "engTrim");
    Bind(m_hLibrary, engShowDebugLog, "engShowDebugLog");
    return true;
}

void Engine::ReleaseEngine() {
    UnselectDevice();
    if (!m_hLibrary)
        return;
    win::FreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
    // The addresses pointed into the library that is gone.
    engDoDeviceScan = nullptr;
    engDeviceOpen = engDeviceOpenCSMI = engSelectDevicebyDriveNum = nullptr;
    engGetDevice = engUpdateDevice = nullptr;
    engSelectDevice = nullptr;
    engUnselectDevice = nullptr;
    engGetSelectedDriveNum = engSelectedDeviceInfo = nullptr;
    engDownloadMicrocode = nullptr;
    engSmartSelfTest = engCancelSmartSelfTest = engGetSmartInfo = nullptr;
    engSecurityErase = engSanitizeStatus = engSanitize = engTrim = nullptr;
    engShowDebugLog = nullptr;
    DebugTrace("%s - ReleaseEngine: library Released.\n", kModule);
}

int Engine::DoDeviceScan() {
    return engDoDeviceScan ? engDoDeviceScan() : -1;
}

const DriveRecord* Engine::GetDevice(int index) {
    return engGetDevice ? engGetDevice(index) : nullptr;
}

const DriveRecord* Engine::UpdateDevice(int index) {
    return engUpdateDevice ? engUpdateDevice(index) : nullptr;
}

int Engine::SelectDevice(int index) {
    return engSelectDevice ? engSelectDevice(index) : -1;
}

int Engine::UnselectDevice() {
    if (!engUnselectDevice)
        return -1;
    engUnselectDevice();
    return 0;
}

int Engine::DownloadMicrocode(const std::string& imagePath, uint8_t mode, ProgressFunction progress,
                              void* context) {
    return engDownloadMicrocode ? engDownloadMicrocode(imagePath.c_str(), mode, progress, context)
                                : -1;
}

int Engine::ShowDebugLog(bool on) {
    if (!engShowDebugLog)
        return -1;
    engShowDebugLog(on ? 1 : 0);
    return 0;
}
