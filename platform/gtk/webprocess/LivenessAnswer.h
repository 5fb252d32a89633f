#pragma once
// The web process's answer to the view's liveness check (kPingMessage).
#include <webkit2/webkit-web-extension.h>

void InstallLivenessAnswer(WebKitWebExtension* extension);
