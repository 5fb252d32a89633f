#include "platform/gtk/runtime/PrintViewFilter.h"

#include <glib/gstdio.h>

#include <utility>

#include "platform/gtk/runtime/AssetUris.h"
#include "platform/gtk/runtime/WebKitCompat.h"
#include "platform/gtk/runtime/WebSandbox.h"

namespace platform::webkit {

namespace {

std::string Rule(const std::string& urlFilter, const char* action) {
  // The filters below hold no quote; a backslash is written twice for JSON.
  std::string escaped;
  for (char c : urlFilter) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return std::string(R"({"trigger":{"url-filter":")") + escaped + R"("},"action":{"type":")" +
         action + R"("}})";
}

bool PlainHostName(const std::string& host) {
  return !host.empty() &&
         host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string::npos;
}

struct Compilation {
  std::weak_ptr<PrintViewFilter*> filter;
  std::string rules;
};

}  // namespace

std::string PrintViewRules(const std::vector<std::string>& hosts) {
  // Later rules win: block everything, then let the local addresses by.
  std::vector<std::string> rules{Rule(".*", "block")};
  for (const char* local : {"^data:", "^blob:", "^about:"}) {
    rules.push_back(Rule(local, "ignore-previous-rules"));
  }
  rules.push_back(Rule(std::string("^") + kAssetScheme + ":", "ignore-previous-rules"));
  for (const std::string& host : hosts) {
    if (!PlainHostName(host)) continue;
    std::string name;
    for (char c : host) {
      if (c == '.') name += '\\';
      name += c;
    }
    // No port: a virtual host is only ever an address without one.
    rules.push_back(Rule("^https?://" + name + "/", "ignore-previous-rules"));
  }
  std::string json = "[";
  for (const std::string& rule : rules) json += (json.size() > 1 ? "," : "") + rule;
  return json + "]";
}

PrintViewFilter::PrintViewFilter(std::string storeFolder)
    : folder_(std::move(storeFolder)), self_(std::make_shared<PrintViewFilter*>(this)) {}

PrintViewFilter::~PrintViewFilter() {
  *self_ = nullptr;
  for (auto& [rules, entry] : entries_) {
    if (entry.manager) g_object_unref(entry.manager);
  }
  if (store_) g_object_unref(store_);
}

void PrintViewFilter::WithManager(const std::vector<std::string>& hosts,
                                  std::function<void(WebKitUserContentManager*)> ready) {
  const std::string rules = PrintViewRules(hosts);
  Entry& entry = entries_[rules];
  if (entry.manager) {
    ready(entry.manager);
    return;
  }
  entry.waiting.push_back(std::move(ready));
  if (entry.waiting.size() > 1) return;  // being compiled
  if (!store_) {
    g_mkdir_with_parents(folder_.c_str(), 0700);
    store_ = webkit_user_content_filter_store_new(folder_.c_str());
  }
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  const std::string identifier = "print-view-" + std::to_string(++compiled_);
  webkit_user_content_filter_store_save(store_, identifier.c_str(), source, nullptr, OnSaved,
                                        new Compilation{self_, rules});
  g_bytes_unref(source);
}

void PrintViewFilter::OnSaved(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  auto alive = compilation->filter.lock();
  if (!alive || !*alive) {
    if (filter) webkit_user_content_filter_unref(filter);
    g_clear_error(&error);
    return;
  }
  Entry& entry = (*alive)->entries_[compilation->rules];
  if (filter) {
    entry.manager = webkit_user_content_manager_new();
    webkit_user_content_manager_add_filter(entry.manager, filter);
    webkit_user_content_filter_unref(filter);
  } else {
    // Tried again at the next print; none prints without it.
    LogRuntimeEvent(G_LOG_LEVEL_WARNING, "print-filter",
                    std::string("not made: ") + (error ? error->message : "no reason given"));
  }
  g_clear_error(&error);
  auto waiting = std::move(entry.waiting);
  entry.waiting.clear();
  for (auto& ready : waiting) Guarded("print filter", [&] { ready(entry.manager); });
}

}  // namespace platform::webkit
