// The desktop's notification service over libnotify, the only file that sees
// it. libnotify's calls block on D-Bus and its state is not meant for several
// threads, so every call runs on one worker thread of its own, never on the
// GTK main thread; a caller waits a bounded time for the answer. Signals of
// the server (activation, closing) arrive on the default main context, which
// the GTK main loop turns.

#include <libnotify/notify.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "notify/notification_service.hpp"
#include "notify/notification_text.hpp"

namespace corvane::notify {

namespace {

constexpr const char* kApplicationName = "Corvane";
constexpr const char* kDefaultAction = "default";
constexpr const char* kDefaultActionLabel = "Open";
constexpr const char* kBodyMarkupCapability = "body-markup";

std::string take_error(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

bool server_reads_markup() {
  GList* capabilities = notify_get_server_caps();
  bool markup = false;
  for (GList* entry = capabilities; entry != nullptr; entry = entry->next)
    if (std::strcmp(static_cast<const char*>(entry->data), kBodyMarkupCapability) == 0) markup = true;
  g_list_free_full(capabilities, g_free);
  return markup;
}

// State shared by the worker, the callers and the signal handlers.
struct Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  ActivationHandler on_activation;
  // Each shown notification stays alive, keyed by its id, until the server
  // reports it closed: its activation can only be heard while it lives.
  std::map<std::int32_t, NotifyNotification*> shown;
};

struct ActionData {
  std::weak_ptr<Shared> shared;
  std::int32_t id;
};

void on_default_action(NotifyNotification*, char*, gpointer data) {
  const auto* action = static_cast<ActionData*>(data);
  const auto shared = action->shared.lock();
  if (!shared) return;
  ActivationHandler handler;
  {
    std::lock_guard lock(shared->mutex);
    handler = shared->on_activation;
  }
  if (!handler) return;
  // Signals come on the default main context; the handler belongs to the main
  // thread whichever thread turns it.
  struct Pending {
    ActivationHandler handler;
    std::int32_t id;
  };
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer pending_data) -> gboolean {
        auto* pending = static_cast<Pending*>(pending_data);
        pending->handler(NotificationActivation{pending->id});
        return G_SOURCE_REMOVE;
      },
      new Pending{std::move(handler), action->id}, [](gpointer pending) { delete static_cast<Pending*>(pending); });
}

void on_closed(NotifyNotification* notification, gpointer data) {
  const auto shared = static_cast<std::weak_ptr<Shared>*>(data)->lock();
  if (!shared) return;
  std::lock_guard lock(shared->mutex);
  for (auto entry = shared->shown.begin(); entry != shared->shown.end(); ++entry) {
    if (entry->second == notification) {
      shared->shown.erase(entry);
      // The signal's emission holds its own reference until it returns.
      g_object_unref(notification);
      return;
    }
  }
}

class LibnotifyService final : public NotificationService {
 public:
  explicit LibnotifyService(std::chrono::milliseconds answer_limit)
      : answer_limit_(answer_limit), shared_(std::make_shared<Shared>()) {
    // The worker may outlive this object at process exit, so it holds the
    // shared state, not the service.
    std::thread([shared = shared_] { run_worker(shared); }).detach();
  }

  ~LibnotifyService() override {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(nullptr);  // tells the worker to leave
    shared_->wake.notify_one();
  }

  std::expected<void, std::string> show(std::int32_t id, const std::string& title, const std::string& body) override {
    auto outcome = std::make_shared<std::promise<std::expected<void, std::string>>>();
    auto answer = outcome->get_future();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    enqueue([shared = std::weak_ptr<Shared>(shared_), id, title, body, outcome, abandoned] {
      // A caller that stopped waiting no longer wants a late notification.
      if (abandoned->load()) return;
      const auto state = shared.lock();
      if (!state) return;
      outcome->set_value(show_now(state, id, title, body));
    });
    if (answer.wait_for(answer_limit_) != std::future_status::ready) {
      abandoned->store(true);
      return std::unexpected(std::string("the notification server did not answer"));
    }
    return answer.get();
  }

  void on_activation(ActivationHandler handler) override {
    std::lock_guard lock(shared_->mutex);
    shared_->on_activation = std::move(handler);
  }

 private:
  void enqueue(std::function<void()> job) {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
    shared_->wake.notify_one();
  }

  static void run_worker(const std::shared_ptr<Shared>& shared) {
    // Once per process; libnotify keeps the name for every later call.
    static std::once_flag initialised;
    std::call_once(initialised, [] { notify_init(kApplicationName); });
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(shared->mutex);
        shared->wake.wait(lock, [&] { return !shared->jobs.empty(); });
        job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
      }
      if (!job) return;
      job();
    }
  }

  // On the worker thread.
  static std::expected<void, std::string> show_now(const std::shared_ptr<Shared>& shared, std::int32_t id,
                                                   const std::string& title, const std::string& body) {
    const std::string shown_body = server_reads_markup() ? escape_body_markup(body) : body;
    NotifyNotification* notification = nullptr;
    bool created = false;
    {
      // Referenced under the lock: the main thread may release it when closed.
      std::lock_guard lock(shared->mutex);
      const auto existing = shared->shown.find(id);
      if (existing != shared->shown.end())
        notification = static_cast<NotifyNotification*>(g_object_ref(existing->second));
    }
    if (notification != nullptr) {
      notify_notification_update(notification, title.c_str(), shown_body.c_str(), nullptr);
    } else {
      created = true;
      notification = notify_notification_new(title.c_str(), shown_body.c_str(), nullptr);
      notify_notification_add_action(notification, kDefaultAction, kDefaultActionLabel, on_default_action,
                                     new ActionData{shared, id},
                                     [](gpointer data) { delete static_cast<ActionData*>(data); });
      g_signal_connect_data(
          notification, "closed", G_CALLBACK(on_closed), new std::weak_ptr<Shared>(shared),
          [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Shared>*>(data); }, GConnectFlags{});
    }
    GError* error = nullptr;
    const bool ok = notify_notification_show(notification, &error) == TRUE;
    if (created && ok) {
      // Shows run one after another on this thread, so no other notification
      // took the id meanwhile.
      std::lock_guard lock(shared->mutex);
      shared->shown[id] = notification;
    } else {
      g_object_unref(notification);
    }
    if (!ok) return std::unexpected(take_error(error));
    return {};
  }

  std::chrono::milliseconds answer_limit_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace

std::shared_ptr<NotificationService> make_desktop_notification_service(std::chrono::milliseconds answer_limit) {
  return std::make_shared<LibnotifyService>(answer_limit);
}

}  // namespace corvane::notify
