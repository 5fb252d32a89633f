#pragma once
// The resources the page's current document has loaded (pictures, fonts,
// style sheets...), as WebKit's view reports them: what a print takes a web
// font or a style-sheet picture from (see PrintResources.h), so that nothing
// is fetched again. The data stays in the page's web process until a print
// asks for it. A new document starts a new list. Only the top document's own
// loads are kept (and those of its frames of its origin): the view reports
// its frames' loads too, and a frame of another site must never put a
// picture into the print (see LoadOfTheDocument).
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/runtime/DocumentLoads.h"
#include "platform/gtk/runtime/PrintResources.h"

namespace platform::webkit {

// The most resources held for one document: a page that polls its server
// with new addresses all day keeps the latest of them.
inline constexpr std::size_t kMaxPageResources = 4096;
// How long a print waits for the page's web process to hand over the data
// (it is in that process's memory: milliseconds); what is late prints empty.
inline constexpr int kPageResourceWaitMs = 3000;

class PageResources {
 public:
  explicit PageResources(WebKitWebView* view);
  ~PageResources();
  PageResources(const PageResources&) = delete;
  PageResources& operator=(const PageResources&) = delete;

  // The data of each address (absolute, without a fragment), as the document
  // holds it now: nothing for one it has not finished loading. done runs
  // once, from the loop, even when the view has gone by then.
  using Done = std::function<void(std::vector<std::optional<PrintResource>>)>;
  void Read(const std::vector<std::string>& addresses, Done done);

 private:
  struct Entry {
    WebKitWebResource* resource = nullptr;
    bool finished = false;
    std::list<std::string>::iterator age;
  };
  void Forget();
  void Drop(std::map<std::string, Entry>::iterator it);
  static void OnLoadStarted(WebKitWebView* view, WebKitWebResource* resource,
                            WebKitURIRequest* request, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnFinished(WebKitWebResource* resource, gpointer self);
  static void OnFailed(WebKitWebResource* resource, GError* error, gpointer self);

  WebKitWebView* view_;
  std::string origin_;  // the top document's, once it has committed
  std::map<std::string, Entry> byAddress_;
  std::list<std::string> oldestFirst_;
};

}  // namespace platform::webkit
