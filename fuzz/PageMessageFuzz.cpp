// Page messages, as any page of the server may post them, through
// HandlePageMessage on the headless shell: every command with parameters of
// any shape, nesting, length and encoding, in sequences that open, use and
// close child windows (also from inside a modal child's loop).
//
// Input: messages separated by NUL bytes, each the JSON text of a posted
// value. A message starting with byte 1 comes from the newest child window
// that has a browser (the main window's page when there is none); one starting
// with byte 2 is a new-window request (the rest is the address) of that window.
// Two more say what happens to a page rather than what it sends: byte 3, the
// web process of the main window ends (of the newest child when byte 1
// follows); byte 4, a document loads in the main window (the newest child when
// byte 1 follows) at the address that follows, as a navigation the window may
// refuse. So answers held across a recovery meet every kind of next page.
//
// Checked after every message: each entry of the window table is a live
// window that carries the entry's number, and window numbers never go down;
// the shell navigates every child window to pages of the server's origin only;
// no message box and no support-log line holds the server's host and port;
// an answer held for a page whose process ended (a ref(...) or printed(...))
// runs in no document but one of that page's origin.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "childwindow/uwin.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzShell.h"
#include "mainwindow/uMain.h"
#include "platform/headless/HeadlessLog.h"
#include "protect/Origin.h"
#include "shellwindow/WindowTable.h"

namespace {

constexpr std::size_t kMaxMessages = 16;
// The server of FuzzShell::ServerSettings, and how its address would show.
constexpr std::string_view kServer = "http://127.0.0.1:17841/tolls";
constexpr std::string_view kServerHostAndPort = "127.0.0.1:17841";

// The shell sends children to the server's pages only (a page may still
// navigate itself elsewhere: that is the page's doing, not the shell's).
void CheckChildPages() {
  for (std::int32_t number = kFirstChildWindowNumber; number <= WindowCounter; ++number) {
    auto* child = dynamic_cast<TFWIN*>(ChildWindows[number]);
    if (child == nullptr) continue;
    auto* engine = FuzzShell::EngineOf(child->WVBrowser1);
    if (engine == nullptr) continue;
    for (const std::string& uri : engine->navigations) Check(SameOrigin(uri, kServer));
  }
}

// Nothing the desk's user or its support reads shows where the server is.
void CheckNoAddressShown() {
  for (const std::string& box : FuzzShell::Headless().messageBoxes) {
    Check(box.find(kServerHostAndPort) == std::string::npos);
  }
  for (const auto& line : platform::headless::LoggedEvents()) {
    Check(line.event.find(kServerHostAndPort) == std::string::npos);
    Check(line.detail.find(kServerHostAndPort) == std::string::npos);
  }
}

bool IsAnswer(const std::string& script) {
  return script.rfind("ref(", 0) == 0 || script.rfind("printed(", 0) == 0;
}

// The newest child window whose browser exists, or null.
TFWIN* NewestChildWithBrowser() {
  for (std::int32_t number = WindowCounter; number > 1; --number) {
    TFWIN* child = dynamic_cast<TFWIN*>(ChildWindows[number]);
    if (child != nullptr && FuzzShell::EngineOf(child->WVBrowser1) != nullptr) return child;
  }
  return nullptr;
}

// The window table's rules; a broken one ends the run as a finding.
void CheckWindowTable(std::int32_t& lastCounter) {
  if (WindowCounter < lastCounter) std::abort();
  lastCounter = WindowCounter;
  for (std::int32_t number = kFirstChildWindowNumber; number <= WindowCounter; ++number) {
    ShellWindow* window = ChildWindows[number];
    if (window == nullptr) continue;
    if (window->Number() != number) std::abort();
    if (platform::FindForm(window->Form().Handle()) != &window->Form()) std::abort();
  }
}

class MessageFeed {
 public:
  explicit MessageFeed(std::string_view data) {
    while (messages_.size() < kMaxMessages) {
      const auto end = data.find('\0');
      messages_.emplace_back(data.substr(0, end));
      if (end == std::string_view::npos) break;
      data.remove_prefix(end + 1);
    }
  }

  // Sends the messages not sent yet, one turn of the loop after each. A
  // modal child's loop calls it again, so that later messages arrive while
  // that child is modal, as they would.
  void SendRemaining() {
    while (next_ < messages_.size()) {
      if (FMain() == nullptr) return;  // the program is ending
      Send(messages_[next_++]);
      FuzzShell::Headless().RunPending();
      CheckWindowTable(lastCounter_);
      CheckChildPages();
      CheckNoAddressShown();
    }
  }

 private:
  void Send(std::string_view message) {
    enum class Kind {
      FromMain,
      FromChild,
      NewWindow,
      ProcessEnds,
      DocumentLoads
    } kind = Kind::FromMain;
    bool toChild = false;
    if (!message.empty() && message.front() >= '\x01' && message.front() <= '\x04') {
      const char first = message.front();
      message.remove_prefix(1);
      kind = first == '\x01'   ? Kind::FromChild
             : first == '\x02' ? Kind::NewWindow
             : first == '\x03' ? Kind::ProcessEnds
                               : Kind::DocumentLoads;
      toChild = kind == Kind::FromChild || kind == Kind::NewWindow;
      if (!toChild && !message.empty() && message.front() == '\x01') {
        message.remove_prefix(1);
        toChild = true;
      }
    }
    TFWIN* child = toChild ? NewestChildWithBrowser() : nullptr;
    platform::TWVBrowser& browser = child != nullptr ? child->WVBrowser1 : FMain()->WVBrowser1;
    auto* engine = FuzzShell::EngineOf(browser);
    if (engine == nullptr) return;
    Page& page = pages_[&browser];
    switch (kind) {
      case Kind::NewWindow:
        engine->SimulateNewWindowRequested(std::string(message));
        break;
      case Kind::ProcessEnds:
        // A second end before a page loaded keeps the first one's page.
        if (!page.gone) page.ended = page.loaded;
        page.gone = true;
        engine->SimulateProcessFailed();
        break;
      case Kind::DocumentLoads: {
        const std::string address(message);
        engine->SimulateNavigationStarting(address);
        if (engine->CurrentUri() != address) break;  // refused
        const std::size_t before = engine->scripts.size();
        engine->SimulateDOMContentLoaded(address);
        const bool mayHaveHeld = page.gone && !page.ended.empty() &&
                                 address != platform::kStringDocumentSource &&
                                 SameOrigin(page.ended, address);
        if (!mayHaveHeld) {
          for (std::size_t i = before; i < engine->scripts.size(); ++i) {
            Check(!IsAnswer(engine->scripts[i]));
          }
        }
        page.gone = false;
        page.loaded = address;
        break;
      }
      default:
        engine->SimulateWebMessage(std::string(message));
        break;
    }
  }

  // What the input has said of each window's page.
  struct Page {
    std::string loaded;  // the last document it loaded
    std::string ended;   // that of the document whose process ended
    bool gone = false;   // its process ended; no document loaded since
  };
  std::map<platform::TWVBrowser*, Page> pages_;
  std::vector<std::string> messages_;
  std::size_t next_ = 0;
  std::int32_t lastCounter_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzShell shell(FuzzShell::ServerSettings());
  MessageFeed feed(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzShell::Headless().onModal = [&feed](platform::TForm&) { feed.SendRemaining(); };
  feed.SendRemaining();
  // The timers the messages started: the close wait, the splash wait.
  FuzzShell::Headless().AdvanceTime(2000);
  FuzzShell::Headless().onModal = nullptr;
  return 0;
}
