#pragma once
// Origin checks (scheme, host and port) against the protected server address, for
// deciding whether a page may talk to the shell or be shown in a child window.
#include <cstdint>
#include <string>
#include <string_view>

// Whether both texts are absolute URLs of the form scheme://[user@]host[:port]...
// with the same scheme, host and port. Scheme and host compare without regard to
// ASCII letter case; a missing or empty port is the scheme's default (80 for http
// and ws, 443 for https and wss). Anything else, including URLs without a host such
// as about:blank or data:, is never the same origin.
bool SameOrigin(std::string_view a, std::string_view b);

// Whether url has the origin of the server address for selector, decoded from the
// protected text bu inside WithDecodedAddress (the address is never kept). Decoding
// errors pass through to the caller, as with AddressMatches.
bool IsServerOrigin(const std::string& url, std::int32_t selector, const std::string& bu);
// The same with the protected text of the settings, Settings().sys.bu.
bool IsServerOrigin(const std::string& url, std::int32_t selector);
