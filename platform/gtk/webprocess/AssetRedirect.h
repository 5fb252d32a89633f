#pragma once
// Sends the requests of virtual hosts (see runtime/AssetUris.h) to the asset
// scheme the runtime serves. The hosts come at the start ("as") and again by
// message whenever the runtime adds one.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

void InstallAssetRedirect(WebKitWebExtension* extension, GVariant* hosts);

// The virtual hosts this process knows now (lower case).
const std::vector<std::string>& CurrentAssetHosts();
