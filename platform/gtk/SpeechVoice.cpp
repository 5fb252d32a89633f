// The speech voice on libspeechd. Every call to the speech service runs on
// one worker thread of the voice: the library waits for the service without
// limit, and a service that hangs (seen when it was shutting down, or one that
// accepts and never answers) must not freeze the shell. A Speak with
// SVSFlagsAsync (the shell's) never waits at all: its failure, or a service
// that has not answered within the time limit, is reported later from the
// loop through the toolkit's error report. The library's threaded mode
// reports when a message has been spoken, which a call without SVSFlagsAsync
// waits for.
//
// The service can go away under a connection for good (restarted by an
// upgrade, crashed, ended on its idle timeout): the next text then fails at
// once, and the voice replaces the connection and says the text again, so a
// desk never notices. A failure is reported once per episode, from the first
// failure until a text is taken again; the rest of the episode goes to the
// support log only, never one message box per Speak.
#include "platform/gtk/SpeechVoice.h"

#include <glib.h>
#include <libspeechd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/system/Log.h"
#include "platform/toolkit/Forms.h"

namespace platform::gtk {

namespace {

// How long the user interface waits for the service: to start (the library
// starts it when it does not run; seconds on a busy machine), and to take a text.
constexpr std::chrono::seconds kServiceStart{10};
constexpr std::chrono::seconds kServiceAnswer{5};
// The report of a service that has not answered in time.
constexpr char kNoAnswer[] = "语音服务没有应答";
// A call that waits for its text never blocks the user interface for longer.
constexpr std::chrono::seconds kLongestSpeech{120};
// The voice connects this long after it is made (with the main window), or at
// the first Speak if that comes sooner: starting the service takes a core for
// about a second, which the page's first load should have to itself.
constexpr std::chrono::seconds kConnectDelay{3};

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

// What the service made of a text: its message id, or why it was not taken.
struct Said {
  int messageId = 0;  // 0: nothing to say
  std::string error;  // empty: taken
};

// The worker thread, its queue and the connection; shared with the thread,
// which may outlive the voice while the service keeps it waiting. Only the
// worker thread touches the connection.
struct Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  bool stop = false;
  bool connectNow = false;  // a Speak is waiting for the connection
  SPDConnection* connection = nullptr;
  // Whether a connection stands, for the loop's time limits.
  std::atomic<bool> connected{false};
  // Background requests that outlived their time limit and still hold the
  // worker: while one does, a new Speak fails at once instead of queueing.
  std::atomic<int> overdue{0};

  static void Run(const std::shared_ptr<Worker>& worker) {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(worker->mutex);
        worker->changed.wait(lock, [&] { return worker->stop || !worker->jobs.empty(); });
        if (worker->jobs.empty()) break;  // stopped, nothing left
        job = std::move(worker->jobs.front());
        worker->jobs.pop_front();
      }
      job();
    }
    worker->Disconnect();
  }

  // Connects when no connection stands; answers why it could not.
  std::string Connect() {
    if (connection) return {};
    char* reason = nullptr;
    SPDConnection* made = spd_open2("station-shell", "voice", nullptr, SPD_MODE_THREADED, nullptr,
                                    /*autospawn=*/1, &reason);
    std::string error;
    if (made) {
      made->callback_end = MessageEnded;
      made->callback_cancel = MessageEnded;
      spd_set_notification_on(made, SPD_END);
      spd_set_notification_on(made, SPD_CANCEL);
      connection = made;
      connected = true;
    } else {
      // The service's reason can be its whole log; the user gets its first line.
      error = std::string("语音服务不可用: ") + (reason ? reason : "unknown reason");
      error = error.substr(0, error.find('\n'));
    }
    std::free(reason);
    return error;
  }

  void Disconnect() {
    if (connection) spd_close(connection);
    connection = nullptr;
    connected = false;
  }

  // Says text, connecting first when needed. A connection whose service has
  // gone fails at once; it is replaced and the text said once more.
  Said Say(const std::string& text, int flags) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (std::string error = Connect(); !error.empty()) return {0, error};
      if (flags & SVSFPurgeBeforeSpeak) spd_cancel(connection);
      if (text.empty()) return {};  // nothing to say
      int messageId = spd_say(connection, SPD_TEXT, text.c_str());
      if (messageId >= 0) return {messageId, {}};
      Disconnect();
    }
    return {-1, "语音服务拒绝了文本"};
  }
};

// Which failures the user has been told of: the first of an episode shows the
// toolkit's error report, the others only a line in the support log; a text
// the service took ends the episode. Lives on the loop only.
struct Episode {
  bool reported = false;

  void Settle(const std::string& error) {
    if (error.empty()) {
      if (reported) LogEvent(LogLevel::Info, "speech-recovered");
      reported = false;
    } else if (reported) {
      LogEvent(LogLevel::Warning, "speech-failed", error);
    } else {
      reported = true;
      SafeCall([&error] { throw EOleError(error); });
    }
  }
};

// Settles an outcome on the loop, in the order the outcomes came.
void SettleFromLoop(const std::shared_ptr<Episode>& episode, const std::string& error) {
  struct Outcome {
    std::shared_ptr<Episode> episode;
    std::string error;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* outcome = static_cast<Outcome*>(data);
        outcome->episode->Settle(outcome->error);
        return G_SOURCE_REMOVE;
      },
      new Outcome{episode, error}, +[](gpointer data) { delete static_cast<Outcome*>(data); });
}

class SpeechVoice : public IAutomationObject {
 public:
  // Connecting starts the service when it does not run, which takes a while:
  // the voice connects on its worker, a little later (kConnectDelay), so that
  // creating it never holds up the shell's start. A service that cannot be
  // reached is reported from the loop; every later Speak tries again. A shell
  // that closes before then never starts the service.
  SpeechVoice() : worker_(std::make_shared<Worker>()), episode_(std::make_shared<Episode>()) {
    std::thread(Worker::Run, worker_).detach();
    Enqueue([worker = worker_.get(), episode = episode_] {
      {
        std::unique_lock<std::mutex> lock(worker->mutex);
        worker->changed.wait_for(lock, kConnectDelay,
                                 [worker] { return worker->connectNow || worker->stop; });
        if (worker->stop) return;
      }
      if (std::string error = worker->Connect(); !error.empty()) SettleFromLoop(episode, error);
    });
  }

  ~SpeechVoice() override { StopWorker(); }
  SpeechVoice(const SpeechVoice&) = delete;
  SpeechVoice& operator=(const SpeechVoice&) = delete;

  TVariant Invoke(const std::string& method, const std::vector<TVariant>& args) override {
    if (method != "Speak") throw EOleError("Unknown name: " + method);
    if (args.empty() || !std::holds_alternative<std::string>(args[0])) {
      throw EOleError("Type mismatch");
    }
    ConnectNow();
    const std::string text = std::get<std::string>(args[0]);
    int flags =
        args.size() > 1 && std::holds_alternative<int>(args[1]) ? std::get<int>(args[1]) : 0;
    if (flags & SVSFlagsAsync) {
      if (worker_->overdue > 0) {
        SettleFromLoop(episode_, kNoAnswer);
      } else {
        SpeakInBackground(text, flags);
      }
      return 0;  // the stream number is not known before the service answers
    }
    if (worker_->overdue > 0) throw EOleError(kNoAnswer);
    Said said = Call<Said>(Patience(), [worker = worker_.get(), text, flags] {
      return worker->Say(text, flags);
    });
    if (!said.error.empty()) throw EOleError(said.error);
    if (said.messageId > 0) WaitUntilSpoken(static_cast<std::size_t>(said.messageId));
    return said.messageId;
  }

 private:
  void Enqueue(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(worker_->mutex);
      worker_->jobs.push_back(std::move(job));
    }
    worker_->changed.notify_all();
  }

  void ConnectNow() {
    {
      std::lock_guard<std::mutex> lock(worker_->mutex);
      worker_->connectNow = true;
    }
    worker_->changed.notify_all();
  }

  // Without a connection the service may have to be started first.
  std::chrono::seconds Patience() const {
    return worker_->connected ? kServiceAnswer : kServiceStart + kServiceAnswer;
  }

  // Hands the text to the worker and returns at once. A watchdog on the loop
  // reports a service that has not answered by the time limit; the worker's
  // own outcome is settled too when it comes, so a late answer ends the episode.
  void SpeakInBackground(const std::string& text, int flags) {
    struct Request {
      std::atomic<bool> settled{false};
    };
    auto request = std::make_shared<Request>();
    Enqueue([worker = worker_.get(), episode = episode_, request, text, flags] {
      Said said = worker->Say(text, flags);
      if (request->settled.exchange(true)) --worker->overdue;  // the worker is free again
      SettleFromLoop(episode, said.error);
    });
    struct Watch {
      std::shared_ptr<Request> request;
      std::shared_ptr<Worker> worker;
      std::shared_ptr<Episode> episode;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::chrono::milliseconds(Patience()).count()),
        +[](gpointer data) -> gboolean {
          auto* watch = static_cast<Watch*>(data);
          if (!watch->request->settled.exchange(true)) {
            ++watch->worker->overdue;
            watch->episode->Settle(kNoAnswer);
          }
          return G_SOURCE_REMOVE;
        },
        new Watch{request, worker_, episode_},
        +[](gpointer data) { delete static_cast<Watch*>(data); });
  }

  // Runs request on the worker and answers its result, or throws when the
  // service does not answer in time.
  template <class Result>
  Result Call(std::chrono::seconds patience, std::function<Result()> request) {
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(request));
    std::future<Result> answer = task->get_future();
    Enqueue([task] { (*task)(); });
    if (answer.wait_for(patience) != std::future_status::ready) {
      throw EOleError(kNoAnswer);
    }
    return answer.get();
  }

  void StopWorker() {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->stop = true;
    worker_->changed.notify_all();
  }

  static void WaitUntilSpoken(std::size_t messageId) {
    std::unique_lock<std::mutex> lock(endedMutex);
    endedChanged.wait_for(lock, kLongestSpeech,
                          [messageId] { return endedMessages.count(messageId) > 0; });
    endedMessages.erase(messageId);
  }

  std::shared_ptr<Worker> worker_;
  std::shared_ptr<Episode> episode_;
};

}  // namespace

std::unique_ptr<IAutomationObject> CreateSpeechVoice() { return std::make_unique<SpeechVoice>(); }

}  // namespace platform::gtk
