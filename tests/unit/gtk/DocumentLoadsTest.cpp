// Which loads a view reports are its top document's own, by their requests.
#include <gtest/gtest.h>

#include "platform/gtk/runtime/DocumentLoads.h"

using platform::webkit::HttpOrigin;
using platform::webkit::LoadOfTheDocument;

namespace {
// No trailing slash, so the test can append a path such as /tolls/list.html.
constexpr char kServer[] = "http://127.0.0.1:17841";
}  // namespace

// Runs each row against one fixed top document. Neither the address nor the fetch-site value
// settles a case alone: a foreign frame's own picture is "same-origin" too, yet must not count.
TEST(DocumentLoads, OnlyTheTopDocumentsOriginsLoadsCount) {
  struct Case {
    const char* what;
    const char* uri;
    const char* referer;
    // The values are those of the Sec-Fetch-Site request header; rows with a scheme other than
    // http leave it empty.
    const char* fetchSite;
    bool counts;
  };
  // Ports 17841 and 9000 on one host are the same site but different origins, so for "same-site"
  // rows the referrer decides: a page on 17841 counts, a widget on 9000 does not. With no
  // referrer, "same-origin" and an address on 17841 are enough, while "cross-site" is not.
  const Case cases[] = {
      {"the page's picture", "http://127.0.0.1:17841/tolls/seal.png",
       "http://127.0.0.1:17841/tolls/list.html", "same-origin", true},
      {"a style sheet's picture, its own referrer", "http://127.0.0.1:17841/tolls/bg.png",
       "http://127.0.0.1:17841/tolls/pages.css", "same-origin", true},
      {"the page's picture under no-referrer", "http://127.0.0.1:17841/tolls/seal.png", "",
       "same-origin", true},
      {"another site's picture the page asked for", "http://127.0.0.1:9000/logo.png",
       "http://127.0.0.1:17841/", "same-site", true},
      {"the server's picture a foreign frame asked for", "http://127.0.0.1:17841/tolls/seal.png",
       "http://127.0.0.1:9000/widget.html", "same-site", false},
      {"the same, under no-referrer", "http://127.0.0.1:17841/tolls/seal.png", "", "cross-site",
       false},
      {"a foreign frame's own picture", "http://127.0.0.1:9000/ad.png",
       "http://127.0.0.1:9000/widget.html", "same-origin", false},
      {"the shell's asset scheme", "station-shell-asset://tolls/seal.png", "", "", true},
      {"the page's blob", "blob:http://127.0.0.1:17841/5e1d", "", "", true},
      {"a foreign frame's blob", "blob:http://127.0.0.1:9000/5e1d", "", "", false},
      {"an address of the page's host in upper case", "HTTP://127.0.0.1:17841/tolls/seal.png", "",
       "same-origin", true},
  };
  // The expected origin comes from HttpOrigin, so a fault there fails these rows as well.
  const std::string origin = HttpOrigin(std::string(kServer) + "/tolls/list.html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadOfTheDocument(origin, c.uri, c.referer, c.fetchSite), c.counts);
  }
  // Before the top document has committed (or for a page of no origin) no
  // network load counts.
  EXPECT_FALSE(LoadOfTheDocument("", "http://127.0.0.1:17841/tolls/seal.png",
                                 "http://127.0.0.1:17841/", "same-origin"));
}

// Origins are compared as text, so one origin needs one spelling: lower case, with the scheme's
// default port written out. What is not an http or https address gives the empty string.
TEST(DocumentLoads, AnOriginIsSchemeHostAndPort) {
  EXPECT_EQ(HttpOrigin("http://127.0.0.1:17841/tolls/list.html?x#y"), "http://127.0.0.1:17841");
  EXPECT_EQ(HttpOrigin("HTTPS://Desk.Example/"), "https://desk.example:443");
  EXPECT_EQ(HttpOrigin("http://desk.example/"), "http://desk.example:80");
  EXPECT_EQ(HttpOrigin("data:text/plain,a"), "");
  EXPECT_EQ(HttpOrigin("not an address"), "");
}
