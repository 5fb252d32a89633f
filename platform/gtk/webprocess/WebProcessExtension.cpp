// The web process extension of the WebKitGTK runtime (StationShellWebProcess.so):
// the page side of the message bridge, the virtual hosts and the drop zones. Depends on
// webkit2gtk-web-extension-4.1 only; runs in every web process, on its main
// thread.
#include <fontconfig/fontconfig.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/runtime/WebProcessMessages.h"
#include "platform/gtk/webprocess/AssetRedirect.h"
#include "platform/gtk/webprocess/DropZones.h"
#include "platform/gtk/webprocess/LivenessAnswer.h"
#include "platform/gtk/webprocess/PageBridge.h"

namespace {

// A print's web process lays its page out with the print's own fonts (see
// runtime/PrintFonts.h). Set before the process has used any font; a
// configuration that does not load leaves it on the system's.
void UseFontConfiguration(const char* file) {
  if (!file || !*file) return;
  FcConfig* config = FcConfigCreate();
  if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file), FcTrue) &&
      FcConfigBuildFonts(config)) {
    FcConfigSetCurrent(config);
  }
  FcConfigDestroy(config);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant* userData) {
  GVariant* hosts = nullptr;
  const char* fonts = nullptr;
  const char* printMember = nullptr;
  const char* printCommand = nullptr;
  if (userData &&
      g_variant_is_of_type(userData, G_VARIANT_TYPE(platform::webkit::kInitializationDataType))) {
    g_variant_get(userData, "(@as&s&s&s)", &hosts, &fonts, &printMember, &printCommand);
  }
  UseFontConfiguration(fonts);
  InstallPageBridge(extension, printMember, printCommand);
  InstallAssetRedirect(extension, hosts);
  InstallLivenessAnswer(extension);
  InstallDropZones(extension);
  if (hosts) g_variant_unref(hosts);
}
