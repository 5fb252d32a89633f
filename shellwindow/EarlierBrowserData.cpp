/*
 * Only another copy's present use keeps the data; all other answers set it aside.
 */
#include "shellwindow/EarlierBrowserData.h"

bool SetAsideEarlierBrowserData(platform::DataFolderUse use) {
  return use != platform::DataFolderUse::kAnotherCopy;
}
