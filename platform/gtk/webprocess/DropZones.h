#pragma once
// The page's side of a drop (see runtime/DropWatch.h): in every frame, it
// tells the view whether the page takes a drag where it is now (its last
// dragenter or dragover was cancelled by the page's own handlers, WebKit's
// sign of a drop zone), and it keeps WebKit from loading what is dropped onto
// a zone whose drop handler left the default alone.
#include <webkit2/webkit-web-extension.h>

void InstallDropZones(WebKitWebExtension* extension);
