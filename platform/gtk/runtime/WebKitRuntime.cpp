#include "platform/gtk/runtime/WebKitRuntime.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/gtk/runtime/AssetUris.h"
#include "platform/gtk/runtime/DownloadRunner.h"
#include "platform/gtk/runtime/GraphicsWarmup.h"
#include "platform/gtk/runtime/MemoryLimits.h"
#include "platform/gtk/runtime/PrintFonts.h"
#include "platform/gtk/runtime/PrintJobWatch.h"
#include "platform/gtk/runtime/WebKitCompat.h"
#include "platform/gtk/runtime/WebKitEngine.h"
#include "platform/gtk/runtime/WebProcessMessages.h"
#include "platform/gtk/runtime/WebSandbox.h"
#include "platform/system/UserFolders.h"

namespace platform::webkit {

namespace {

void FinishWithStatus(WebKitURISchemeRequest* request, unsigned status, const char* reason) {
  GInputStream* empty = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(empty);
}

std::string MimeTypeOf(const std::string& path) {
  gboolean uncertain = FALSE;
  char* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  char* mime = g_content_type_get_mime_type(type);
  std::string result = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return result;
}

constexpr char kSetAsidePrefix[] = "WebKit.old-";

// Each copy holds a shared lock on the folder's lock file for its whole
// run; the one that gets it alone first is the only user.
DataFolderUse UseOfTheFolder(const std::string& userDataFolder) {
  // Never closed: the lock is the process's until it ends.
  std::string problem;
  const int fd = platform::OpenOwnLockFile(userDataFolder + "/WebKit.lock", problem);
  if (!problem.empty()) LogRuntimeEvent(G_LOG_LEVEL_WARNING, "browser-data", problem);
  if (fd < 0) return DataFolderUse::kUnknown;
  bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Another copy's exclusive hold lasts only while it sets its data aside.
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  return alone ? DataFolderUse::kAlone : DataFolderUse::kAnotherCopy;
}

// The data folder is moved aside before the context opens it, and removed on
// a thread of its own, as a full disk cache takes longer to delete than the
// first page takes to load. Folders a run ended before removing go too.
void SetAsideEarlierData(const std::string& userDataFolder, const std::string& dataFolder,
                         bool (*setAside)(DataFolderUse use)) {
  const DataFolderUse use = UseOfTheFolder(userDataFolder);
  if (setAside == nullptr || !setAside(use)) {
    if (use == DataFolderUse::kAnotherCopy) {
      LogRuntimeEvent(G_LOG_LEVEL_MESSAGE, "browser-data",
                      "another copy of this folder runs: its data is kept");
    }
    return;
  }
  struct stat info {};
  if (lstat(dataFolder.c_str(), &info) == 0) {
    std::string aside = userDataFolder + "/" + kSetAsidePrefix + "XXXXXX";
    // rename() may replace an empty folder: the name is then one of ours.
    if (mkdtemp(aside.data()) == nullptr || rename(dataFolder.c_str(), aside.c_str()) != 0) {
      LogRuntimeEvent(
          G_LOG_LEVEL_WARNING, "browser-data",
          std::string("the earlier run's data could not be moved aside: ") + g_strerror(errno));
    }
  }
  std::thread([userDataFolder] {
    // Only when nothing else wants the processor or the disk: the start-up
    // (the engine's libraries, its processes, the first page) goes first.
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    constexpr int kIoprioWhoProcess = 1, kIoprioClassIdle = 3, kIoprioClassShift = 13;
    syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(userDataFolder, ec)) {
      if (entry.path().filename().string().rfind(kSetAsidePrefix, 0) != 0) continue;
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);  // links are removed, not followed
    }
  }).detach();
}

}  // namespace

WebKitRuntime::WebKitRuntime(const RuntimeOptions& options)
    : userDataFolder_(options.userDataFolder),
      extensionsFolder_(options.browserDataFolder + "/" + kWebProcessFolderName),
      firstViewCompositing_(options.firstBrowserCompositing),
      setAsideEarlierData_(options.setAsideEarlierData),
      printCommandMember_(options.printCommandMember),
      printCommand_(options.printCommand),
      noteStartStep_(options.noteStartStep),
      // Asked on a thread of its own (bwrap takes some 40 ms to answer), at the
      // latest now: the first view waits for the answer.
      sandboxProbe_(SandboxProbe()),
      printFilter_(userDataFolder_ + "/PrintFilter") {
  struct stat info {};
  if (stat(extensionsFolder_.c_str(), &info) != 0) {
    g_warning(
        "The web process extension folder %s is missing: pages cannot post messages and "
        "virtual hosts will not load.",
        extensionsFolder_.c_str());
  }
}

WebKitWebContext* WebKitRuntime::Context() {
  if (!context_) CreateContext();
  return context_;
}

WebKitWebsiteDataManager* WebKitRuntime::DataManager() {
  if (!context_) CreateContext();
  return dataManager_;
}

void WebKitRuntime::CreateContext() {
  // Cookies, caches and storage live below the user-data folder, for this
  // run only.
  std::string base = userDataFolder_ + "/WebKit";
  {
    StartStep step("set-aside", noteStartStep_);
    SetAsideEarlierData(userDataFolder_, base, setAsideEarlierData_);
  }
  StartStep step("context", noteStartStep_);
  g_mkdir_with_parents(base.c_str(), 0700);
  dataManager_ =
      webkit_website_data_manager_new("base-data-directory", (base + "/Data").c_str(),
                                      "base-cache-directory", (base + "/Cache").c_str(), nullptr);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(dataManager_), (base + "/Cookies").c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // Every web process of the context under one memory limit (MemoryLimits.h):
  // one that grows past it is ended, and the shell loads its page again.
  const WebProcessMemoryLimit limit = WebProcessMemoryLimitFor(PhysicalMemoryMb());
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, limit.limitMb);
  // WebKit keeps its thresholds in order at every step (each one below the
  // next), so they are set from the highest down.
  webkit_memory_pressure_settings_set_kill_threshold(pressure, limit.killShare);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, limit.strictShare);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, limit.conservativeShare);
  context_ =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dataManager_,
                                      "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  // A certificate WebKit rejects stays rejected (WebView2's default action).
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_web_context_set_tls_errors_policy(context_, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  G_GNUC_END_IGNORE_DEPRECATIONS

  // Virtual hosts: see AssetUris.h. The scheme is secure (https pages may
  // load it) and CORS-enabled (WebKit serves top-level loads and fetches of
  // a custom scheme only then).
  webkit_web_context_register_uri_scheme(context_, kAssetScheme, ServeAsset, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);

  webkit_web_context_set_web_extensions_directory(context_, extensionsFolder_.c_str());
  g_signal_connect(context_, "initialize-web-extensions", G_CALLBACK(InitializeWebProcess), this);
  // Every download goes to the shell, never to WebKit's own folder.
  g_signal_connect(context_, "download-started", G_CALLBACK(DownloadRunner::OnDownloadStarted),
                   nullptr);
  EnableSandbox();
}

void WebKitRuntime::EnableSandbox() {
  // The print fonts are written for the print's web process, one folder per
  // print below this one.
  std::string printFonts = userDataFolder_ + "/PrintFonts";
  if (g_mkdir_with_parents(printFonts.c_str(), 0700) == 0) SetPrintFontsParent(printFonts);
  std::string reason;
  {
    StartStep step("sandbox-probe-wait", noteStartStep_);
    reason = sandboxProbe_.get();
  }
  if (!reason.empty()) {
    LogRuntimeEvent(G_LOG_LEVEL_WARNING, "web-sandbox", "off: " + reason);
    return;
  }
  // Before the first web process starts. The sandbox sees the system's
  // libraries, fonts and settings, not the user's files: only what a web
  // process reads of ours is added, read-only. (Virtual hosts are served
  // from this process, so their folders stay out.)
  webkit_web_context_set_sandbox_enabled(context_, TRUE);
  webkit_web_context_add_path_to_sandbox(context_, extensionsFolder_.c_str(), TRUE);
  if (!PrintFontsParent().empty())
    webkit_web_context_add_path_to_sandbox(context_, PrintFontsParent().c_str(), TRUE);
  LogRuntimeEvent(G_LOG_LEVEL_MESSAGE, "web-sandbox", "on");
}

WebKitRuntime::~WebKitRuntime() {
  if (context_) g_signal_handlers_disconnect_by_data(context_, this);
  if (context_) g_object_unref(context_);
  if (dataManager_) g_object_unref(dataManager_);
}

std::unique_ptr<BrowserEngine> WebKitRuntime::CreateBrowser(void* nativeHost,
                                                            BrowserEngineEvents& events,
                                                            const BrowserOptions& options) {
  if (!nativeHost || !GTK_IS_CONTAINER(nativeHost)) return nullptr;
  return std::make_unique<WebKitEngine>(*this, GTK_WIDGET(nativeHost), events,
                                        options.navigationAnswerLimitMs);
}

GVariant* WebKitRuntime::AssetHostsVariant() const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& host : assetHosts_) g_variant_builder_add(&builder, "s", host.c_str());
  return g_variant_builder_end(&builder);
}

void WebKitRuntime::AddAssetHost(const std::string& host) {
  if (std::find(assetHosts_.begin(), assetHosts_.end(), host) != assetHosts_.end()) return;
  assetHosts_.push_back(host);
  // Web processes running now learn it by message, later ones at their start.
  if (!context_) return;
  webkit_web_context_send_message_to_all_extensions(
      context_, webkit_user_message_new(kAssetHostsMessage, AssetHostsVariant()));
}

void WebKitRuntime::InitializeWebProcess(WebKitWebContext* context, gpointer self) {
  auto* runtime = static_cast<WebKitRuntime*>(self);
  // The print fonts go to the one process started for the print view.
  std::string fonts = std::exchange(runtime->nextProcessFonts_, std::string());
  runtime->nextProcessTookFonts_ = !fonts.empty();
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(@assss)", runtime->AssetHostsVariant(), fonts.c_str(),
                             runtime->printCommandMember_.c_str(), runtime->printCommand_.c_str()));
}

void WebKitRuntime::ServeAsset(WebKitURISchemeRequest* request, gpointer) {
  Guarded("asset request", [&] {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr);
    std::string host = parsed && g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    std::string path = parsed ? g_uri_get_path(parsed) : "";
    if (parsed) g_uri_unref(parsed);

    WebKitEngine* engine = WebKitEngine::OfView(webkit_uri_scheme_request_get_web_view(request));
    std::optional<std::string> folder = engine ? engine->FolderOfHost(host) : std::nullopt;
    if (!folder) {
      // Not a host of this browser: as unknown as it is on the network.
      GError* error = g_error_new(G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND,
                                  "Error resolving \"%s\"", host.c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    std::optional<std::string> file = ResolveAssetFile(*folder, path);
    struct stat info {};
    if (!file || stat(file->c_str(), &info) != 0) {
      FinishWithStatus(request, 404, "Not Found");
      return;
    }
    GFile* handle = g_file_new_for_path(file->c_str());
    GFileInputStream* stream = g_file_read(handle, nullptr, nullptr);
    g_object_unref(handle);
    if (!stream) {
      FinishWithStatus(request, 403, "Forbidden");
      return;
    }
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), info.st_size);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, MimeTypeOf(*file).c_str());
    // Allowed to every origin, as the mapping's "allow" access asks.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  });
}

}  // namespace platform::webkit

// Runs on the program's preload thread once the module is loaded
// (platform/gtk/RuntimePreload.h): the sandbox's probe starts there, and the
// graphics driver loads when a browser composites.
extern "C" __attribute__((visibility("default"))) void StationShellPrepareRuntime() {
  platform::webkit::SandboxProbe();
  platform::webkit::LoadGraphicsDriverAhead();
}

// The module's entry point, looked up by name by the loader.
extern "C" __attribute__((visibility("default"))) platform::BrowserRuntime*
StationShellCreateRuntime(const platform::RuntimeOptions* options, std::string* error) {
  try {
    if (!options) throw std::runtime_error("No runtime options were given.");
    if (!gdk_display_get_default())
      throw std::runtime_error("There is no display to show browsers on.");
    return new platform::webkit::WebKitRuntime(*options);
  } catch (const std::exception& failure) {
    if (error) *error = failure.what();
    return nullptr;
  }
}
