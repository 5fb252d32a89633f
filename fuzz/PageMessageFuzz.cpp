// Page messages, as any page of the server may post them, through
// HandlePageMessage on the headless shell: every command with parameters of
// any shape, nesting, length and encoding, in sequences that open, use and
// close child windows (also from inside a modal child's loop).
//
// Input: messages separated by NUL bytes, each the JSON text of a posted
// value. A message starting with byte 1 comes from the newest child window
// that has a browser (the main window's page when there is none); one starting
// with byte 2 is a new-window request (the rest is the address) of that window.
//
// Checked after every message: each entry of the window table is a live
// window that carries the entry's number, and window numbers never go down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "childwindow/uwin.h"
#include "fuzz/FuzzShell.h"
#include "mainwindow/uMain.h"
#include "shellwindow/WindowTable.h"

namespace {

constexpr std::size_t kMaxMessages = 16;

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
      if (FMain == nullptr) return;  // the program is ending
      Send(messages_[next_++]);
      FuzzShell::Headless().RunPending();
      CheckWindowTable(lastCounter_);
    }
  }

 private:
  static void Send(std::string_view message) {
    enum class Kind { FromMain, FromChild, NewWindow } kind = Kind::FromMain;
    if (!message.empty() && (message.front() == '\x01' || message.front() == '\x02')) {
      kind = message.front() == '\x01' ? Kind::FromChild : Kind::NewWindow;
      message.remove_prefix(1);
    }
    TFWIN* child = kind == Kind::FromMain ? nullptr : NewestChildWithBrowser();
    platform::TWVBrowser& browser = child != nullptr ? child->WVBrowser1 : FMain->WVBrowser1;
    auto* engine = FuzzShell::EngineOf(browser);
    if (engine == nullptr) return;
    if (kind == Kind::NewWindow) {
      engine->SimulateNewWindowRequested(std::string(message));
    } else {
      engine->SimulateWebMessage(std::string(message));
    }
  }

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
