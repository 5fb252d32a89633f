#include "platform/gtk/runtime/PageResources.h"

#include <memory>
#include <utility>

#include "platform/gtk/runtime/WebKitCompat.h"

namespace platform::webkit {

namespace {

std::string WithoutFragment(const char* uri) {
  std::string address = uri ? uri : "";
  const std::size_t hash = address.find('#');
  if (hash != std::string::npos) address.resize(hash);
  return address;
}

// One Read: the answers so far, and who hears them once all are in (or the
// wait is over).
struct Reading {
  std::vector<std::optional<PrintResource>> resources;
  std::size_t waiting = 0;
  PageResources::Done done;

  void Answered() {
    if (--waiting == 0) Finish();
  }
  void Finish() {
    if (!done) return;
    auto hand = std::move(done);
    done = nullptr;
    hand(std::move(resources));
  }
};

struct DataRequest {
  std::shared_ptr<Reading> reading;
  std::size_t index;
  std::string mimeType;
};

std::string Header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

}  // namespace

PageResources::PageResources(WebKitWebView* view) : view_(view) {
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(OnLoadStarted), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
}

PageResources::~PageResources() {
  g_signal_handlers_disconnect_by_data(view_, this);
  Forget();
}

void PageResources::Forget() {
  while (!byAddress_.empty()) Drop(byAddress_.begin());
}

void PageResources::Drop(std::map<std::string, Entry>::iterator it) {
  g_signal_handlers_disconnect_by_data(it->second.resource, this);
  g_object_unref(it->second.resource);
  oldestFirst_.erase(it->second.age);
  byAddress_.erase(it);
}

void PageResources::OnLoadStarted(WebKitWebView*, WebKitWebResource* resource,
                                  WebKitURIRequest* request, gpointer self) {
  auto* resources = static_cast<PageResources*>(self);
  const std::string address = WithoutFragment(webkit_web_resource_get_uri(resource));
  if (address.empty()) return;
  if (!LoadOfTheDocument(resources->origin_, address, Header(request, "Referer"),
                         Header(request, "Sec-Fetch-Site"))) {
    return;
  }
  // The latest load of an address is the one its document shows.
  if (auto it = resources->byAddress_.find(address); it != resources->byAddress_.end()) {
    resources->Drop(it);
  }
  if (resources->byAddress_.size() >= kMaxPageResources) {
    resources->Drop(resources->byAddress_.find(resources->oldestFirst_.front()));
  }
  resources->oldestFirst_.push_back(address);
  Entry entry{WEBKIT_WEB_RESOURCE(g_object_ref(resource)), false,
              std::prev(resources->oldestFirst_.end())};
  resources->byAddress_.emplace(address, entry);
  g_signal_connect(resource, "finished", G_CALLBACK(OnFinished), self);
  g_signal_connect(resource, "failed", G_CALLBACK(OnFailed), self);
}

void PageResources::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  // A new document: what the last one loaded is no longer the page's.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* resources = static_cast<PageResources*>(self);
  resources->Forget();
  const char* uri = webkit_web_view_get_uri(view);
  resources->origin_ = HttpOrigin(uri ? uri : "");
}

void PageResources::OnFinished(WebKitWebResource* resource, gpointer self) {
  auto* resources = static_cast<PageResources*>(self);
  auto it = resources->byAddress_.find(WithoutFragment(webkit_web_resource_get_uri(resource)));
  if (it != resources->byAddress_.end() && it->second.resource == resource) {
    it->second.finished = true;
  }
}

void PageResources::OnFailed(WebKitWebResource* resource, GError*, gpointer self) {
  auto* resources = static_cast<PageResources*>(self);
  auto it = resources->byAddress_.find(WithoutFragment(webkit_web_resource_get_uri(resource)));
  if (it != resources->byAddress_.end() && it->second.resource == resource) resources->Drop(it);
}

void PageResources::Read(const std::vector<std::string>& addresses, Done done) {
  auto reading = std::make_shared<Reading>();
  reading->resources.resize(addresses.size());
  reading->done = std::move(done);
  reading->waiting = 1;  // this call's own, so that nothing finishes before every request is out
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    auto it = byAddress_.find(addresses[i]);
    if (it == byAddress_.end() || !it->second.finished) continue;
    WebKitURIResponse* response = webkit_web_resource_get_response(it->second.resource);
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    // A local file or a data of the page's has no HTTP status; an error page's data is no resource.
    if (status >= 300) continue;
    const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    ++reading->waiting;
    webkit_web_resource_get_data(
        it->second.resource, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<DataRequest> request(static_cast<DataRequest*>(data));
          gsize length = 0;
          GError* error = nullptr;
          guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                              &length, &error);
          if (bytes && length > 0 && request->reading->done) {
            request->reading->resources[request->index] = PrintResource{
                request->mimeType, std::string(reinterpret_cast<char*>(bytes), length)};
          }
          g_free(bytes);
          g_clear_error(&error);
          request->reading->Answered();
        },
        new DataRequest{reading, i, mime ? mime : ""});
  }
  // A web process that does not hand the data over in time holds no print up.
  RunAfter(kPageResourceWaitMs, [reading] { reading->Finish(); });
  RunLater([reading] { reading->Answered(); });
}

}  // namespace platform::webkit
