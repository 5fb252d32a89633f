#pragma once
// Virtual hosts served from a folder (SetVirtualHostNameToFolderMapping).
//
// WebKitGTK cannot serve http(s) addresses itself: a URI scheme handler may
// only be registered for a scheme of our own. So the web process extension
// rewrites every request for http(s)://<mapped host>/<path> (navigations and
// sub-resources alike) to station-assets://<mapped host>/<path>, which the
// runtime's scheme handler serves from the folder. The engine reports such
// documents to the shell under their https address again, as WebView2 does.
// Pure string work, shared by the runtime module and the web process extension.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::webkit {

constexpr const char* kAssetScheme = "station-assets";

// The station-assets address a request for uri is served from, when uri is an
// http or https address (without a port) of one of hosts; nothing otherwise.
std::optional<std::string> AssetSchemeUriFor(std::string_view uri,
                                             const std::vector<std::string>& hosts);

// The address the shell sees for a document: station-assets://h/p is
// https://h/p; every other address is unchanged.
std::string ModelUriOf(std::string_view uri);

// The file path, relative to the mapped folder, that a request path names:
// percent-decoded, "." segments dropped. Nothing for a path that climbs out
// of the folder (".."), holds a backslash or NUL, or names no file.
std::optional<std::string> AssetRelativePath(std::string_view uriPath);

// The file below folder that uriPath names, with symbolic links resolved,
// when it is a regular file inside the folder; nothing otherwise.
std::optional<std::string> ResolveAssetFile(const std::string& folder, std::string_view uriPath);

}  // namespace platform::webkit
