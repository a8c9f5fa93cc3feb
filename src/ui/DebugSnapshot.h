#pragma once
// The debug snapshot: a copy of the page document into which the builders splice some layers'
// contents, written to the work folder as "main.html" when the window is closed in debug mode.
#include <map>
#include <mutex>
#include <optional>
#include <string>

/// Start tags of the spliced layers, as the page document writes them.
inline constexpr const char* kButtonsStartTag = "<div id=\"ButtonsLayer\" class=\"buttonsLayer\">";
inline constexpr const char* kDevicesStartTag = "<div id=\"DevicesLayer\" class=\"devicesLayer\">";
inline constexpr const char* kFooterStartTag = "<div id=\"FooterLayer\" class=\"footerLayer\">";
inline constexpr const char* kMenuStartTag = "<div id=\"MenuLayer\">";
inline constexpr const char* kCultureStartTag = "<div id=\"CultureLayer\" class=\"cultureLayer\">";

class DebugSnapshot {
  public:
    /// Takes the page copy; only debug mode loads one, and without it every splice does nothing.
    void Load(const std::string& page);
    /// Region rule: the element from `startTag` to its "</div>" becomes start tag, `content` and
    /// "</div>". An element spliced before is replaced whole, even when its content holds "</div>".
    void SpliceRegion(const std::string& startTag, const std::string& content);
    /// Empty-element rule: only the still empty element `startTag` + "</div>" is filled, so the
    /// first content stays.
    void SpliceEmpty(const std::string& startTag, const std::string& content);
    /// The snapshot text; empty when none was loaded.
    std::string Text() const;

  private:
    // Builders splice on whichever thread draws the page; the window thread reads on close.
    mutable std::mutex m_mutex;
    std::optional<std::string> m_text;             ///< guarded by m_mutex
    std::map<std::string, size_t> m_regionContent; ///< start tag -> length last spliced; m_mutex
};
