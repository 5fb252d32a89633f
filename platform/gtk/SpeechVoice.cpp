// The speech voice on libspeechd. Every call to the speech service runs on
// one worker thread of the voice: the library waits for the service without
// limit, and a service that hangs (seen when it was shutting down, or one that
// accepts and never answers) must not freeze the shell. A Speak with
// SVSFlagsAsync (the shell's) never waits at all: its failure, or a service
// that has not answered within the time limit, is reported later from the
// loop through the toolkit's error report. The library's threaded mode
// reports when a message has been spoken, which a call without SVSFlagsAsync
// waits for.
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

// The worker thread and its queue; shared with the thread, which may outlive
// the voice while the service keeps it waiting.
struct Worker {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  bool stop = false;
  bool connectNow = false;  // a Speak is waiting for the connection
  SPDConnection* connection = nullptr;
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
    if (worker->connection) spd_close(worker->connection);
  }
};

class SpeechVoice : public IAutomationObject {
 public:
  // Connecting starts the service when it does not run, which takes a while:
  // the voice connects on its worker, a little later (kConnectDelay), so that
  // creating it never holds up the shell's start. A service that cannot be
  // reached is reported once, from the loop, and every later Speak fails with
  // the same reason. A shell that closes before then never starts the service.
  SpeechVoice() : worker_(std::make_shared<Worker>()) {
    std::thread(Worker::Run, worker_).detach();
    auto connect = std::make_shared<std::packaged_task<std::string()>>([worker = worker_.get()] {
      {
        std::unique_lock<std::mutex> lock(worker->mutex);
        worker->changed.wait_for(lock, kConnectDelay,
                                 [worker] { return worker->connectNow || worker->stop; });
        if (worker->stop) return std::string("The shell is closing.");
      }
      char* reason = nullptr;
      SPDConnection* connection = spd_open2("station-shell", "voice", nullptr, SPD_MODE_THREADED,
                                            nullptr, /*autospawn=*/1, &reason);
      std::string error;
      if (connection) {
        connection->callback_end = MessageEnded;
        connection->callback_cancel = MessageEnded;
        spd_set_notification_on(connection, SPD_END);
        spd_set_notification_on(connection, SPD_CANCEL);
        worker->connection = connection;
      } else {
        // The service's reason can be its whole log; the user gets its first line.
        error = std::string("语音服务不可用: ") + (reason ? reason : "unknown reason");
        error = error.substr(0, error.find('\n'));
        ReportFromLoop(error);
      }
      std::free(reason);
      return error;
    });
    connected_ = connect->get_future().share();
    {
      std::lock_guard<std::mutex> lock(worker_->mutex);
      worker_->jobs.emplace_back([connect] { (*connect)(); });
    }
    worker_->changed.notify_all();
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
    // A connection that failed fails every call at once, with its reason.
    if (connected_.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
        !connected_.get().empty()) {
      throw EOleError(connected_.get());
    }
    if (worker_->overdue > 0) throw EOleError(kNoAnswer);
    const std::string text = std::get<std::string>(args[0]);
    int flags =
        args.size() > 1 && std::holds_alternative<int>(args[1]) ? std::get<int>(args[1]) : 0;
    if (flags & SVSFlagsAsync) {
      SpeakInBackground(text, flags);
      return 0;  // the stream number is not known before the service answers
    }
    if (connected_.wait_for(kServiceStart) != std::future_status::ready) {
      throw EOleError(kNoAnswer);
    }
    if (!connected_.get().empty()) throw EOleError(connected_.get());
    int messageId = Call<int>(kServiceAnswer, [worker = worker_.get(), text, flags] {
      if (flags & SVSFPurgeBeforeSpeak) spd_cancel(worker->connection);
      if (text.empty()) return 0;  // nothing to say
      return spd_say(worker->connection, SPD_TEXT, text.c_str());
    });
    if (messageId < 0) throw EOleError("The speech service refused the text.");
    if (messageId > 0 && !(flags & SVSFlagsAsync)) {
      WaitUntilSpoken(static_cast<std::size_t>(messageId));
    }
    return messageId;
  }

 private:
  void ConnectNow() {
    {
      std::lock_guard<std::mutex> lock(worker_->mutex);
      worker_->connectNow = true;
    }
    worker_->changed.notify_all();
  }

  // Hands the text to the worker and returns at once. The worker waits for
  // the connection (queued before it) and says the text; a watchdog on the
  // loop reports a service that has not answered by the time limit, and
  // whichever of the two settles the request first reports (or not) alone.
  void SpeakInBackground(const std::string& text, int flags) {
    struct Request {
      std::atomic<bool> settled{false};
    };
    auto request = std::make_shared<Request>();
    const bool connecting =
        connected_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    std::shared_future<std::string> connected = connected_;
    {
      std::lock_guard<std::mutex> lock(worker_->mutex);
      worker_->jobs.emplace_back([worker = worker_.get(), connected, request, text, flags] {
        std::string error = connected.get();  // ready: the connection job ran first
        if (error.empty()) {
          if (flags & SVSFPurgeBeforeSpeak) spd_cancel(worker->connection);
          if (!text.empty() && spd_say(worker->connection, SPD_TEXT, text.c_str()) < 0) {
            error = "语音服务拒绝了文本";
          }
        }
        if (request->settled.exchange(true)) {
          --worker->overdue;  // reported as overdue already; the worker is free again
        } else if (!error.empty()) {
          ReportFromLoop(error);
        }
      });
    }
    worker_->changed.notify_all();
    const auto limit = connecting ? kServiceStart + kServiceAnswer : kServiceAnswer;
    struct Watch {
      std::shared_ptr<Request> request;
      std::shared_ptr<Worker> worker;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::chrono::milliseconds(limit).count()),
        +[](gpointer data) -> gboolean {
          auto* watch = static_cast<Watch*>(data);
          if (!watch->request->settled.exchange(true)) {
            ++watch->worker->overdue;
            SafeCall([] { throw EOleError(kNoAnswer); });
          }
          return G_SOURCE_REMOVE;
        },
        new Watch{request, worker_}, +[](gpointer data) { delete static_cast<Watch*>(data); });
  }

  // Runs request on the worker and answers its result, or throws when the
  // service does not answer in time.
  template <class Result>
  Result Call(std::chrono::seconds patience, std::function<Result()> request) {
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(request));
    std::future<Result> answer = task->get_future();
    {
      std::lock_guard<std::mutex> lock(worker_->mutex);
      worker_->jobs.emplace_back([task] { (*task)(); });
    }
    worker_->changed.notify_all();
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

  // The toolkit's report of an error, for an error found on the worker.
  static void ReportFromLoop(const std::string& error) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          SafeCall([message = *static_cast<std::string*>(data)] { throw EOleError(message); });
          return G_SOURCE_REMOVE;
        },
        new std::string(error), +[](gpointer data) { delete static_cast<std::string*>(data); });
  }

  std::shared_ptr<Worker> worker_;
  std::shared_future<std::string> connected_;  // empty text once connected, else the reason
};

}  // namespace

std::unique_ptr<IAutomationObject> CreateSpeechVoice() { return std::make_unique<SpeechVoice>(); }

}  // namespace platform::gtk
