#pragma once
// Work folder and whole-file helpers.
#include "win/types.h"

#include <string>

/// Creates the work folder (and, in debug mode, its CSS, JS and IMG folders) and sets the folder
/// fields of the state record. Returns 1 when a safe work folder exists afterwards, else 0.
int BuildFoldersPath();

/// Creates the folder `path` for the user alone, or finds it there. True when it is a real folder
/// of this user that nobody else may write, so no one can plant or swap the files put in it.
bool MakePrivateFolder(const std::string& path);

/// True when `path` names an existing file that is not a folder.
bool isFileExist(const std::string& path);

/// Writes `size` bytes to `path` in one call; with `commit` the data reaches the disk (not on
/// drive C). Returns 1 on success, 0 on failure.
int writeMemoryToFile(const char* path, const void* data, long size, int commit);
/// Writes `length` UTF-16 characters of `text` (up to its zero) little-endian without a byte-order
/// mark. Returns 1 on success, 0 on failure.
int writeMemoryToFile(const char* path, const char16_t* text, long length, int commit);

/// Writes `text` to `path` in text mode (each line feed stored as CR LF), as the Windows tools'
/// scripts are written. True when all of it was written and the file closed.
bool WriteTextFile(const std::string& path, const std::string& text);

/// The whole file in a new buffer (release with free()), or null with `size` 0.
char* readFileToMemory(const char* path, long* size);
/// The whole file as a string of exactly its length; empty when it cannot be read.
std::string ReadFileToString(const std::string& path);

/// Product version text of a module (null: the program), cached after the first success.
std::string GetProductVersion(win::HMODULE module);
