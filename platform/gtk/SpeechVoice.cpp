// The speech voice on libspeechd. Speech runs in the speech service; the
// library's threaded mode reports when a message has been spoken, which a
// call without SVSFlagsAsync waits for.
#include "platform/gtk/SpeechVoice.h"

#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace platform::gtk {

namespace {

// Messages the service reported as ended (spoken or cancelled); the
// library's callbacks carry no user data, so this is shared.
std::mutex endedMutex;
std::condition_variable endedChanged;
std::set<std::size_t> endedMessages;

void MessageEnded(std::size_t messageId, std::size_t, SPDNotificationType) {
  {
    std::lock_guard<std::mutex> lock(endedMutex);
    // Ids of background speech are never asked for: keep only recent ones.
    if (endedMessages.size() > 256) endedMessages.erase(endedMessages.begin());
    endedMessages.insert(messageId);
  }
  endedChanged.notify_all();
}

// A call that waits for its text never blocks the user interface for longer.
constexpr std::chrono::seconds kLongestWait{120};

class SpeechVoice : public IAutomationObject {
 public:
  SpeechVoice() {
    char* error = nullptr;
    connection_ = spd_open2("station-shell", "voice", nullptr, SPD_MODE_THREADED, nullptr,
                            /*autospawn=*/1, &error);
    if (!connection_) {
      std::string reason = error ? error : "unknown reason";
      std::free(error);
      throw EOleError("The speech service is not available: " + reason);
    }
    std::free(error);
    connection_->callback_end = MessageEnded;
    connection_->callback_cancel = MessageEnded;
    spd_set_notification_on(connection_, SPD_END);
    spd_set_notification_on(connection_, SPD_CANCEL);
  }
  ~SpeechVoice() override { spd_close(connection_); }
  SpeechVoice(const SpeechVoice&) = delete;
  SpeechVoice& operator=(const SpeechVoice&) = delete;

  TVariant Invoke(const std::string& method, const std::vector<TVariant>& args) override {
    if (method != "Speak") throw EOleError("Unknown name: " + method);
    if (args.empty() || !std::holds_alternative<std::string>(args[0])) {
      throw EOleError("Type mismatch");
    }
    const std::string& text = std::get<std::string>(args[0]);
    int flags = args.size() > 1 && std::holds_alternative<int>(args[1]) ? std::get<int>(args[1]) : 0;
    if (flags & SVSFPurgeBeforeSpeak) spd_cancel(connection_);
    if (text.empty()) return 0;  // nothing to say
    int messageId = spd_say(connection_, SPD_TEXT, text.c_str());
    if (messageId < 0) throw EOleError("The speech service refused the text.");
    if (!(flags & SVSFlagsAsync)) WaitUntilSpoken(static_cast<std::size_t>(messageId));
    return messageId;
  }

 private:
  static void WaitUntilSpoken(std::size_t messageId) {
    std::unique_lock<std::mutex> lock(endedMutex);
    endedChanged.wait_for(lock, kLongestWait, [messageId] { return endedMessages.count(messageId) > 0; });
    endedMessages.erase(messageId);
  }

  SPDConnection* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<IAutomationObject> CreateSpeechVoice() { return std::make_unique<SpeechVoice>(); }

}  // namespace platform::gtk
