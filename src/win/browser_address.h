#pragma once
// Resource addresses of the browser control. The program names its page as
// "res://<module path>/<name>" with a Windows module path; the web view needs a proper URI, so
// the module path travels escaped in the first segment: "res:///<escaped path>/<name>".
#include <string>

namespace win {

/// Splits "res://<module>/<page>" (scheme in any case; the module path ends at the first
/// slash); false when either part is empty or the scheme is not res.
bool SplitResourceAddress(const std::string& address, std::string& module, std::string& page);
/// "res:///<escaped module>/": the start of every URI of the module's resources.
std::string ModuleUriPrefix(const std::string& module);
/// Escapes every byte of a path but unreserved characters and slashes.
std::string EscapeUriPath(const std::string& path);

struct ResourceName {
    std::string type; ///< "HTML" for a bare name, else the folder in upper case
    std::string name; ///< in upper case
};

/// The resource a URI names, when the URI belongs to module `modulePath` (compared without
/// case, as Windows paths are): "<name>" or "<TYPE>/<name>", query and fragment ignored; also
/// "res:///<TYPE>/<name>", where a page address climbing above the module ("../IMG/x.png")
/// lands. False for another module, a deeper path, bad escapes, empty, "." or ".." names.
bool ParseResourceUri(const std::string& uri, const std::string& modulePath, ResourceName& out);

/// Content type of a resource by the extension of its name.
std::string ContentTypeOf(const std::string& name);

} // namespace win
