#pragma once
// What a print view may load: nothing from the network. A print is laid out
// from its snapshot (see PrintSnapshot.h), which holds the page's pictures as
// data: addresses; anything else it names (a style rule's url(), a font, an
// @import, a frame, a redirect) is blocked by a WebKit content filter in the
// view's user content manager, which WebKit applies to every load of the view
// before it is sent, whatever the document's markup does. Let through: data:,
// blob: and about: addresses, the asset scheme, and the virtual hosts' http(s)
// addresses (the web process extension sends those to the asset scheme, after
// the filter has let them by: see AssetUris.h). None of them leaves this machine.
//
// The filter is compiled once for a set of hosts (WebKit compiles off the
// user-interface thread, into a store folder) and kept for the run. Depends on
// webkit2gtk-4.1; runs on the user-interface thread.
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::webkit {

// The content-blocker rules (WebKit's JSON format) for a print view of a
// browser serving hosts. Host names that are not plain names (letters,
// digits, dots, dashes) are left out, so they stay blocked.
std::string PrintViewRules(const std::vector<std::string>& hosts);

class PrintViewFilter {
 public:
  // storeFolder: where WebKit keeps the compiled rules (made when needed).
  explicit PrintViewFilter(std::string storeFolder);
  ~PrintViewFilter();
  PrintViewFilter(const PrintViewFilter&) = delete;
  PrintViewFilter& operator=(const PrintViewFilter&) = delete;

  // Calls ready once with a user content manager that holds the filter for
  // hosts (at once when it is compiled already, else from the loop once it
  // is), or with null when it could not be made: a print view is then never
  // made. The manager is the filter's; a view made with it takes a reference.
  void WithManager(const std::vector<std::string>& hosts,
                   std::function<void(WebKitUserContentManager*)> ready);

 private:
  struct Entry {
    WebKitUserContentManager* manager = nullptr;
    std::vector<std::function<void(WebKitUserContentManager*)>> waiting;
  };
  static void OnSaved(GObject* store, GAsyncResult* result, gpointer data);

  std::string folder_;
  WebKitUserContentFilterStore* store_ = nullptr;
  std::map<std::string, Entry> entries_;  // by rules: one set of hosts, in practice
  int compiled_ = 0;                      // numbers each compilation's identifier
  // Cleared when the filter goes, so that a late compilation finds none.
  std::shared_ptr<PrintViewFilter*> self_;
};

}  // namespace platform::webkit
