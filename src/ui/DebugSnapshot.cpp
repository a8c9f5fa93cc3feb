/*
 * Keeps a text copy of the page, guarded by one mutex, into which layers' contents are spliced.
 * SpliceRegion replaces an element's content and remembers its length, and SpliceEmpty fills an
 * element only while it is still empty.
 */
#include "ui/DebugSnapshot.h"

#include <string_view>

namespace {
constexpr std::string_view kEndTag = "</div>";
} // namespace

void DebugSnapshot::Load(const std::string& page) {
    std::lock_guard lock(m_mutex);
    m_text = page;
    // Recorded lengths refer to the previous text, so a new load drops them.
    m_regionContent.clear();
}

void DebugSnapshot::SpliceRegion(const std::string& startTag, const std::string& content) {
    std::lock_guard lock(m_mutex);
    if (!m_text)
        return;
    std::string& text = *m_text;
    size_t start = text.find(startTag);
    if (start == std::string::npos)
        return;
    size_t inner = start + startTag.size();
    size_t end = text.find(kEndTag, inner);
    // Our own earlier content may hold "</div>": its end is known, when the text still shows it.
    if (auto last = m_regionContent.find(startTag); last != m_regionContent.end()) {
        std::string_view after = std::string_view(text).substr(inner);
        // Example: if the last content was "x</div>", 7 characters long, the first "</div>" lies
        // at inner+1, inside it. Because the text at inner+7 still starts with "</div>", end
        // becomes inner+7 and the whole old content is replaced.
        if (after.size() >= last->second && after.substr(last->second).starts_with(kEndTag))
            end = inner + last->second;
    }
    if (end == std::string::npos)
        return;
    text.replace(inner, end - inner, content);
    m_regionContent[startTag] = content.size();
}

void DebugSnapshot::SpliceEmpty(const std::string& startTag, const std::string& content) {
    std::lock_guard lock(m_mutex);
    if (!m_text)
        return;
    size_t at = m_text->find(startTag + std::string(kEndTag));
    if (at != std::string::npos)
        m_text->insert(at + startTag.size(), content);
}

std::string DebugSnapshot::Text() const {
    std::lock_guard lock(m_mutex);
    return m_text.value_or("");
}
