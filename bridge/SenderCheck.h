#pragma once
// Which pages may drive the shell through page messages.
#include <string>
#include <string_view>

// True when the posting document is the server's own page (same scheme, host
// and port as the server address), the shell's offline page, or a page of the
// virtual host "local.assets" (http or https). Any other page, and any page
// while the server address cannot be decoded, is not trusted.
bool IsTrustedSender(const std::string& sourceUri);

// Whether the address has the server's origin; false for every address while
// the server address cannot be decoded.
bool IsServerDocument(std::string_view uri);
