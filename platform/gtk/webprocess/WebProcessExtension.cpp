// The web process extension of the WebKitGTK runtime (StationShellWebProcess.so):
// the page side of the message bridge and the virtual hosts. Depends on
// webkit2gtk-web-extension-4.1 only; runs in every web process, on its main
// thread.
#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/webprocess/AssetRedirect.h"
#include "platform/gtk/webprocess/PageBridge.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant* userData) {
  InstallPageBridge(extension);
  InstallAssetRedirect(extension, userData);
}
