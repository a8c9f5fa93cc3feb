/*
 * Scans a file for byte markers through one fixed buffer. Read slides the unconsumed bytes to the
 * front and refills behind them, while Take and Settled advance the cursor. Offset maps window
 * indexes to file offsets, and FreshFrom maps them to the part no earlier window searched.
 */
#include "app/MarkerSearch.h"

#include <algorithm>
#include <cstring>

long FindMarker(std::string_view window, std::string_view marker, size_t from) {
    size_t at = window.find(marker, from);
    return at == std::string_view::npos ? -1 : static_cast<long>(at);
}

MarkerWindow::MarkerWindow() : m_buffer(new char[kSize]) {}

void MarkerWindow::Start(win::FILE* file, int64_t offset) {
    m_file = file;
    m_base = offset;
    m_length = m_cursor = m_kept = 0;
}

size_t MarkerWindow::Read() {
    size_t rest = m_length - m_cursor;
    // The tail and the front may overlap, hence memmove; with 32,800 held and 32,768 consumed, 32
    // bytes move and m_base grows by 32,768.
    std::memmove(m_buffer.get(), m_buffer.get() + m_cursor, rest);
    m_base += static_cast<int64_t>(m_cursor);
    m_cursor = 0;
    m_kept = rest;
    size_t got = win::fread(m_buffer.get() + rest, 1, kSize - rest, m_file);
    m_length = rest + got;
    return got;
}

std::string_view MarkerWindow::Rest() const {
    return {m_buffer.get() + m_cursor, m_length - m_cursor};
}

int64_t MarkerWindow::Offset(size_t index) const {
    return m_base + static_cast<int64_t>(m_cursor + index);
}

size_t MarkerWindow::Settled() const {
    size_t rest = m_length - m_cursor;
    return rest > kOverlap ? rest - kOverlap : 0;
}

size_t MarkerWindow::FreshFrom(size_t size) const {
    size_t keptLeft = m_kept > m_cursor ? m_kept - m_cursor : 0;
    // With 32 kept, cursor 0 and a 5-byte marker this gives 28: a marker starting there reaches
    // index 32, the first fresh byte.
    return keptLeft >= size ? keptLeft - size + 1 : 0;
}

std::string_view MarkerWindow::Take(size_t count) {
    // Clamped to what is held, so asking for more consumes only the rest.
    count = std::min(count, m_length - m_cursor);
    std::string_view taken(m_buffer.get() + m_cursor, count);
    m_cursor += count;
    return taken;
}
