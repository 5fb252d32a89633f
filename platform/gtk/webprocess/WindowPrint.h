#pragma once
// window.print() of the top document, in the web process. WebKit's own would
// ask the view for its print dialog and hold the page until the dialog is
// answered; the shell prints silently instead. The main world's window.print
// is replaced, when the window object is cleared (before any page script, so
// no page can keep the original), by one that fires beforeprint, asks the
// view to print (request: the page as it stands then goes with the request),
// fires afterprint and returns at once.
#include <webkit2/webkit-web-extension.h>

// request is called with data, inside the page's call.
void InstallWindowPrint(JSCContext* mainWorld, void (*request)(gpointer data), gpointer data);

// window.print() of a frame prints nothing (WebKit's own would print the top
// page, whoever the frame is): its first call in each of the frame's
// documents calls tell with data, and fires no print events.
void InstallFramePrint(JSCContext* mainWorld, void (*tell)(gpointer data), gpointer data);
