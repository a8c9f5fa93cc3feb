#pragma once
// Finding the payload's markers in the program file without loading it whole.
#include "win/files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

/// Index of the first occurrence of `marker` in `window` at or after `from`, comparing raw bytes
/// (zeros included); -1 when there is none.
long FindMarker(std::string_view window, std::string_view marker, size_t from = 0);

/// The program file read through one buffer of 32,800 bytes. Bytes before the cursor are
/// consumed; a read keeps the unconsumed bytes (at most the last 32) at the front of the new
/// window, so a marker cut by a read is found whole in the next window.
class MarkerWindow {
  public:
    static constexpr size_t kSize = 32800;
    static constexpr size_t kOverlap = 32;

    MarkerWindow();
    /// Starts over, empty, on `file`, open for binary reading and positioned at `offset`.
    void Start(win::FILE* file, int64_t offset);

    /// Refills the window behind the unconsumed bytes; returns the bytes read, 0 at the end of
    /// the file.
    size_t Read();
    /// The unconsumed bytes of the window.
    std::string_view Rest() const;
    /// File offset of Rest()[index].
    int64_t Offset(size_t index) const;
    /// How much of Rest() may be consumed before the next read: all but the last 32 bytes.
    size_t Settled() const;
    /// First index of Rest() at which a marker of `size` bytes does not lie wholly in bytes that
    /// the previous window held, so a search from there finds no marker twice.
    size_t FreshFrom(size_t size) const;
    /// Consumes the first `count` bytes of Rest() and returns them (valid until the next read).
    std::string_view Take(size_t count);

  private:
    win::FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;
    int64_t m_base = 0;  // file offset of m_buffer[0]
    size_t m_length = 0; // bytes held
    size_t m_cursor = 0; // bytes consumed
    size_t m_kept = 0;   // bytes carried over from the previous window
};
