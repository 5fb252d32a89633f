#pragma once
// Which of the loads a view reports are its top document's own: the view
// reports the loads of every frame, and a frame of another site must never
// put a picture into the top page's print (see PageResources.h).
#include <string>

namespace platform::webkit {

// Whether a load the view reports is one of the document of origin
// ("scheme://host:port") or of a frame of that origin, by what its request
// tells the server (neither header is the page's to set): its Sec-Fetch-Site
// is "same-origin" and its address has that origin (a document of that origin
// asked), or its Referer has that origin (a document of that origin, or one
// of its style sheets, asked for another site's file). An address of no
// network (the shell's asset scheme, data:) has no such headers and counts;
// any other load without them does not.
bool LoadOfTheDocument(const std::string& origin, const std::string& uri,
                       const std::string& referer, const std::string& fetchSite);
// "scheme://host:port" of an http(s) address, lower case; "" for another.
std::string HttpOrigin(const std::string& uri);

}  // namespace platform::webkit
