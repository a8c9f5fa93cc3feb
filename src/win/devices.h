#pragma once
// Physical drives and volumes of the machine: opening them by device name and the control
// codes the program reads (disk extents of a volume, extended drive layout of a disk).
#include "win/files.h"
#include "win/types.h"

#include <cstddef>
#include <string>

namespace win {

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_SHARE_READ = 0x0001;
constexpr DWORD FILE_SHARE_WRITE = 0x0002;
constexpr DWORD OPEN_EXISTING = 3;

constexpr DWORD IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS = 0x00560000;
constexpr DWORD IOCTL_DISK_GET_DRIVE_LAYOUT_EX = 0x00070050;
constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x002D1400;
constexpr DWORD IOCTL_DISK_GET_LENGTH_INFO = 0x0007405C;
constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x002D1080;

constexpr DWORD ERROR_IO_DEVICE = 1117;

struct LARGE_INTEGER {
    int64_t QuadPart;
};

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

inline constexpr GUID PARTITION_SYSTEM_GUID{
    0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};
inline constexpr GUID PARTITION_MSFT_RESERVED_GUID{
    0xE3C9E316, 0x0B5C, 0x4DB8, {0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE}};
inline constexpr GUID PARTITION_BASIC_DATA_GUID{
    0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};
inline constexpr GUID PARTITION_MSFT_RECOVERY_GUID{
    0xDE94BBA4, 0x06D1, 0x4D40, {0xA1, 0x6A, 0xBF, 0xD5, 0x01, 0x79, 0xD6, 0xAC}};
/// The partition a disk cache service keeps on the drive it speeds up.
inline constexpr GUID PARTITION_DISK_CACHE_GUID{
    0xB8CB5058, 0xC187, 0x4719, {0xBA, 0xF0, 0x37, 0x9C, 0xA2, 0xD4, 0xC9, 0x7E}};

struct DISK_EXTENT {
    DWORD DiskNumber;
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER ExtentLength;
};

/// Header and first extent; more extents follow in a larger buffer.
struct VOLUME_DISK_EXTENTS {
    DWORD NumberOfDiskExtents;
    DISK_EXTENT Extents[1];
};

constexpr DWORD PARTITION_STYLE_MBR = 0;
constexpr DWORD PARTITION_STYLE_GPT = 1;
constexpr DWORD PARTITION_STYLE_RAW = 2;

constexpr BYTE PARTITION_ENTRY_UNUSED = 0x00;
constexpr BYTE PARTITION_FAT_16 = 0x06;
constexpr BYTE PARTITION_IFS = 0x07;
constexpr BYTE PARTITION_FAT32_XINT13 = 0x0C;
constexpr BYTE PARTITION_MSFT_RECOVERY = 0x27;
constexpr BYTE PARTITION_DISK_CACHE = 0x73;
constexpr BYTE PARTITION_EFI_SYSTEM = 0xEF;

struct PARTITION_INFORMATION_MBR {
    BYTE PartitionType;
    BYTE BootIndicator;
    BYTE RecognizedPartition;
    DWORD HiddenSectors;
    GUID PartitionId;
};

struct PARTITION_INFORMATION_GPT {
    GUID PartitionType;
    GUID PartitionId;
    uint64_t Attributes;
    char16_t Name[36];
};

struct PARTITION_INFORMATION_EX {
    DWORD PartitionStyle;
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER PartitionLength;
    DWORD PartitionNumber;
    BYTE RewritePartition;
    BYTE IsServicePartition;
    union {
        PARTITION_INFORMATION_MBR Mbr;
        PARTITION_INFORMATION_GPT Gpt;
    };
};

struct DRIVE_LAYOUT_INFORMATION_MBR {
    DWORD Signature;
    DWORD CheckSum;
};

struct DRIVE_LAYOUT_INFORMATION_GPT {
    GUID DiskId;
    LARGE_INTEGER StartingUsableOffset;
    LARGE_INTEGER UsableLength;
    DWORD MaxPartitionCount;
};

/// Header and first entry; PartitionCount entries follow in a larger buffer.
struct DRIVE_LAYOUT_INFORMATION_EX {
    DWORD PartitionStyle;
    DWORD PartitionCount;
    union {
        DRIVE_LAYOUT_INFORMATION_MBR Mbr;
        DRIVE_LAYOUT_INFORMATION_GPT Gpt;
    };
    PARTITION_INFORMATION_EX PartitionEntry[1];
};

constexpr DWORD StorageDeviceProperty = 0;
constexpr DWORD PropertyStandardQuery = 0;

struct STORAGE_PROPERTY_QUERY {
    DWORD PropertyId;
    DWORD QueryType;
    BYTE AdditionalParameters[1];
};

/// Bus types the machine's disks name ("scsi", "atapi", "ata", "usb", "sata", "nvme", ...).
enum STORAGE_BUS_TYPE : DWORD {
    BusTypeUnknown = 0,
    BusTypeScsi = 1,
    BusTypeAtapi = 2,
    BusTypeAta = 3,
    BusType1394 = 4,
    BusTypeUsb = 7,
    BusTypeRAID = 8,
    BusTypeSas = 10,
    BusTypeSata = 11,
    BusTypeSd = 12,
    BusTypeNvme = 17,
};

struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BYTE RemovableMedia;
    BYTE CommandQueueing;
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    STORAGE_BUS_TYPE BusType;
    DWORD RawPropertiesLength;
    BYTE RawDeviceProperties[1];
};

struct GET_LENGTH_INFORMATION {
    LARGE_INTEGER Length;
};

constexpr DWORD FILE_DEVICE_DISK = 7;

struct STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;
    DWORD DeviceNumber;
    DWORD PartitionNumber; ///< 0 for a whole disk
};

static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12 && sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);
static_assert(sizeof(GET_LENGTH_INFORMATION) == 8 && sizeof(STORAGE_DEVICE_NUMBER) == 12);

// The sizes the program's buffers are computed from.
static_assert(sizeof(DISK_EXTENT) == 24 && sizeof(VOLUME_DISK_EXTENTS) == 32);
static_assert(sizeof(PARTITION_INFORMATION_EX) == 144);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) == 48);
static_assert(sizeof(DRIVE_LAYOUT_INFORMATION_EX) == 192);

/// Opens "\\.\PhysicalDriveN" or "\\.\X:" of the machine (names compared ignoring case).
/// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when there is no such disk or volume,
/// ERROR_ACCESS_DENIED when a user without administrator rights asks for data access (0, the
/// query-only access, is always allowed), ERROR_NOT_SUPPORTED for any other name: files are
/// opened with fopen in this layer. Close with CloseHandle.
HANDLE CreateFileA(const std::string& name, DWORD access, DWORD share,
                   const SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile);

/// Answers a control code on a device handle; the input buffer and `overlapped` are unused.
/// Disk extents of a volume: ERROR_INSUFFICIENT_BUFFER below sizeof(VOLUME_DISK_EXTENTS);
/// ERROR_MORE_DATA when not all extents fit, with the count and the extents that fit written.
/// Extended layout of a disk: ERROR_INSUFFICIENT_BUFFER until the buffer holds every entry
/// (an MBR disk reports its entries in groups of four, the unused ones of type 0).
/// Storage property (the standard query of the device property; a volume answers for the disk
/// of its first extent): ERROR_INVALID_PARAMETER for another query, ERROR_INSUFFICIENT_BUFFER
/// below the 8-byte header, else as much of the descriptor as fits. Length of a disk or volume
/// and device number (a volume's partition number counts from 1, a disk's is 0):
/// ERROR_INSUFFICIENT_BUFFER when the record does not fit. A disk the profile makes unreadable
/// answers its layout with ERROR_IO_DEVICE. ERROR_INVALID_FUNCTION for a code the device does
/// not answer, ERROR_INVALID_HANDLE for a handle that is no device.
BOOL DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
                     DWORD outSize, DWORD* bytesReturned, void* overlapped);

/// Free bytes of the volume at `root` ("E:\", a path inside it is taken as its volume): for
/// the caller, in all, and free in all. A partition's free space comes from the profile when it
/// states one ("free_bytes"), else from the host folder, at most the partition's size. FALSE
/// with ERROR_PATH_NOT_FOUND for a letter no volume holds. Any of the outputs may be null.
BOOL GetDiskFreeSpaceExA(const std::string& root, uint64_t* freeToCaller, uint64_t* total,
                         uint64_t* totalFree);

} // namespace win
