#pragma once
// The print snapshot as the web process extension sends it
// (kPrintSnapshotMessage, see WebProcessMessages.h), read in the
// user-interface process. A document over kMaxPrintSnapshotBytes is never
// copied out of the message, whatever the web process says of it: the page's
// process may be the page's to command.
#include <glib.h>

#include <optional>

#include "platform/gtk/runtime/PrintSnapshot.h"

namespace platform::webkit {

// The snapshot of a message's parameters; nothing when they are not "(sasastt)".
// A document left out (by the web process or here) gives an empty html with
// its size in oversizedBytes.
std::optional<PrintSnapshot> ReadPrintSnapshot(GVariant* parameters);

}  // namespace platform::webkit
