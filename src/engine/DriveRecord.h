#pragma once
// The drive engine's per-drive record: 1712 bytes, shared byte for byte by the engine library
// and the program. Integers little-endian, texts NUL-terminated ASCII.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DriveRecord {
    uint8_t reserved0[3];
    uint8_t driveKind;   ///< 5: the number is not a physical-drive number
    int16_t driveNumber; ///< N of "\\.\PhysicalDriveN"
    uint8_t reserved6[24];
    uint8_t supported; ///< nonzero: the engine can update this drive
    uint8_t reserved31[1025];
    char model[41];
    char serial[21];
    char revision[9];
    uint8_t reserved1127[33];
    int8_t mode0E; ///< nonzero: the drive accepts download mode 0x0E
    uint8_t reserved1161;
    uint16_t supportedFeatures; ///< bit 0 SMART, bit 1 security feature set
    uint8_t reserved1164[4];
    uint16_t enabledFeatures; ///< bit 1 security (password) enabled
    uint8_t reserved1170[14];
    uint64_t sectors;     ///< capacity in 512-byte sectors
    uint16_t updateFlags; ///< bit 4: firmware can be updated from Windows
    uint8_t reserved1194[518];
};
#pragma pack(pop)

static_assert(sizeof(DriveRecord) == 1712);
static_assert(offsetof(DriveRecord, driveKind) == 3);
static_assert(offsetof(DriveRecord, driveNumber) == 4);
static_assert(offsetof(DriveRecord, supported) == 30);
static_assert(offsetof(DriveRecord, model) == 1056);
static_assert(offsetof(DriveRecord, serial) == 1097);
static_assert(offsetof(DriveRecord, revision) == 1118);
static_assert(offsetof(DriveRecord, mode0E) == 1160);
static_assert(offsetof(DriveRecord, supportedFeatures) == 1162);
static_assert(offsetof(DriveRecord, enabledFeatures) == 1168);
static_assert(offsetof(DriveRecord, sectors) == 1184);
static_assert(offsetof(DriveRecord, updateFlags) == 1192);

constexpr uint8_t DRIVE_KIND_NOT_PHYSICAL = 5;
constexpr uint16_t FEATURE_SMART = 0x0001;
constexpr uint16_t FEATURE_SECURITY = 0x0002;
constexpr uint16_t UPDATE_FLAG_IN_SYSTEM = 0x0010;
