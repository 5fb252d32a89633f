#pragma once
// Nothing a page kept in an earlier run (cookies, local storage, IndexedDB,
// the disk cache with the server's addresses in it) reaches this one: the
// runtime sets that data aside before its first browser opens the folder.
// But two copies of one folder may run side by side (onlyOne=0): the data is
// the earlier run's only when no other copy uses it now, and a running
// copy's session is kept. When the runtime cannot tell (no lock of its own),
// whoever holds the folder's lock must not keep an earlier run's data alive:
// it goes as if no copy ran.
#include "platform/browser/BrowserRuntime.h"

bool SetAsideEarlierBrowserData(platform::DataFolderUse use);
