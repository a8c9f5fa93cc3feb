/*
 * Supplies the built-in machine profile as JSON text: one function builds it once and returns it
 * by reference.
 */
#include "win/machine/profile.h"

namespace win::machine {

// A Windows 7 SP1 x64 workstation with a GPT system disk, a USB stick and three Qelvari
// drives (updatable, already current, password-locked) beside one foreign drive.
const std::string& DefaultProfileText() {
    // A function-local static is initialised once, on the first call, and C++11 makes that
    // initialisation thread-safe; later calls share the same string.
    static const std::string text = R"json({
  "name": "default",
  "windows": {
    "major": 6, "minor": 1, "build": 7601, "platform_id": 2,
    "service_pack": "Service Pack 1", "service_pack_major": 1, "service_pack_minor": 0,
    "suite_mask": 256, "product_type": 1, "architecture": "x64", "wow64": true,
    "windows_directory": "C:\\Windows"
  },
  "user": { "name": "user", "administrator": true },
  "environment": {
    "TEMP": "C:\\Users\\user\\AppData\\Local\\Temp",
    "TMP": "C:\\Users\\user\\AppData\\Local\\Temp",
    "SystemDrive": "C:",
    "SystemRoot": "C:\\Windows",
    "windir": "C:\\Windows",
    "USERPROFILE": "C:\\Users\\user"
  },
  "registry": {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer": {
      "svcVersion": "11.0.9600.19180", "Version": "9.11.9600.19180"
    },
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce": {}
  },
  "disks": [
    { "number": 0, "style": "gpt", "bus": "sata", "sectors": 500118192, "partitions": [
      { "kind": "efi", "filesystem": "FAT32", "sectors": 204800, "folder": "volumes/disk0-efi" },
      { "kind": "msr", "filesystem": "", "sectors": 262144 },
      { "kind": "basic", "filesystem": "NTFS", "sectors": 499646464, "letter": "C", "folder": "volumes/C" }
    ]},
    { "number": 1, "style": "mbr", "bus": "sata", "sectors": 1000215216, "partitions": [
      { "kind": "basic", "filesystem": "NTFS", "sectors": 1000212480, "letter": "D", "folder": "volumes/D" }
    ]},
    { "number": 2, "style": "mbr", "bus": "sata", "sectors": 250069680, "partitions": [] },
    { "number": 3, "style": "mbr", "bus": "sata", "sectors": 1953525168, "partitions": [
      { "kind": "basic", "filesystem": "NTFS", "sectors": 1953521664, "letter": "F", "folder": "volumes/F" }
    ]},
    { "number": 4, "style": "mbr", "bus": "usb", "removable": true, "sectors": 15633408, "partitions": [
      { "kind": "basic", "filesystem": "FAT32", "mbr_type": 11, "sectors": 15631360, "letter": "E", "folder": "volumes/E" }
    ]}
  ],
  "drives": [
    { "model": "Qelvari QX500 256GB", "serial": "QX5A19000123", "revision": "R0100000",
      "sectors": 500118192, "number": 0 },
    { "model": "Qelvari QX500 512GB", "serial": "QX5B19000456", "revision": "R0200000",
      "sectors": 1000215216, "number": 1 },
    { "model": "Qelvari QX300 128GB", "serial": "QX3C18000789", "revision": "R0100000",
      "sectors": 250069680, "number": 2, "password_enabled": true },
    { "model": "Fabrikam FX1 1TB", "serial": "FB00000042", "revision": "FX1.04",
      "sectors": 1953525168, "number": 3, "supported": false, "security": false }
  ],
  "internet": true
}
)json";
    // The reference stays valid for the whole program, because it refers to the static.
    return text;
}

} // namespace win::machine
