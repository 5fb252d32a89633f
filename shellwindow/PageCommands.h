#pragma once
// How a page message names its command: its member "do". The bridge reads it;
// a "Print" also takes the page's print snapshot in the web process before
// the message leaves the page (the page's script has not gone on yet, so the
// print is what it showed), so the runtime is handed the same names.
inline constexpr char kCommandMember[] = "do";
inline constexpr char kPrintCommand[] = "Print";
