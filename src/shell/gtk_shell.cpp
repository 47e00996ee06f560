#include "shell/gtk_shell.hpp"

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "base/read_at.hpp"
#include "base/try.hpp"
#include "lib/device.hpp"
#include "lib/guards.hpp"
#include "shell/bridge_script.hpp"
#include "shell/downloads.hpp"
#include "shell/ipc_endpoint.hpp"
#include "shell/media_files.hpp"

namespace corvane {

namespace {

constexpr std::string_view kAssetScheme = "asset";
// How long closing waits for the page's last saves before the process ends.
constexpr auto kCloseWaitLimit = std::chrono::milliseconds(3000);
constexpr guint kClosePollIntervalMs = 20;
// Lets the page flush its unsaved work, as on the page's hide events.
constexpr const char* kPageFlushScript = "return window.__CORVANE__ ? await window.__CORVANE__.__closing() : 0;";
// The band along the frameless window's edges that resizes it.
constexpr int kResizeBorder = 6;

std::string lower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (soup_headers == nullptr) return headers;
  soup_message_headers_foreach(
      soup_headers,
      [](const char* name, const char* value, gpointer data) {
        auto& map = *static_cast<std::map<std::string, std::string>*>(data);
        map[lower(name)] = value;
      },
      &headers);
  return headers;
}

// Answers a scheme request with the given bytes; takes its own reference.
void finish_request(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body,
                    const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  auto* moved = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      moved->data(), moved->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, moved);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  soup_message_headers_replace(soup_headers, "Content-Type", std::string(content_type).c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_plain(WebKitURISchemeRequest* request, int status, std::string_view message,
                  const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  finish_request(request, status, "text/plain; charset=utf-8", std::string(message), headers);
}

// Reads a request body to its end into `into`, in large reads into room that
// grows by doubling (WebKit's body stream does not tell its length). Answers
// false with the reason in `error` when the stream fails.
bool read_whole_body(GInputStream* body, std::string& into, std::string& error) {
  constexpr std::size_t kFirstRoom = 1 << 16;
  std::size_t filled = 0;
  GError* failure = nullptr;
  for (;;) {
    if (filled == into.size()) {
      into.resize_and_overwrite(std::max(kFirstRoom, into.size() * 2), [](char*, std::size_t size) { return size; });
    }
    const gssize got = g_input_stream_read(body, into.data() + filled, into.size() - filled, nullptr, &failure);
    if (got < 0) {
      error = failure != nullptr ? failure->message : "unknown error";
      g_clear_error(&failure);
      g_input_stream_close(body, nullptr, nullptr);
      return false;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  into.resize(filled);
  g_input_stream_close(body, nullptr, nullptr);
  return true;
}

// Runs `work` on GLib's worker threads and hands its result back on the main thread.
template <typename Result>
void run_off_main_thread(std::function<Result()> work, std::function<void(Result&)> done) {
  struct Job {
    std::function<Result()> work;
    std::function<void(Result&)> done;
    std::optional<Result> result;
  };
  auto* job = new Job{std::move(work), std::move(done), std::nullopt};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* finished = static_cast<Job*>(data);
        (void)result;
        finished->done(*finished->result);
        delete finished;
      },
      job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* current = static_cast<Job*>(data);
    current->result.emplace(current->work());
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

struct HttpAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Events may be sent from any thread; the page is reached only on the main thread.
struct EventDelivery {
  std::mutex mutex;
  WebKitWebView* view = nullptr;  // owned by the window; cleared before it goes
};

// Turns on the web view's spell checking for the user's languages (the
// editor's spellcheck attribute does nothing without it): the locale names
// with a region, such as "en_US", in the user's order, else English.
void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> languages;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    const std::string_view locale(*name);
    if (locale.find('_') == std::string_view::npos || locale.find_first_of(".@") != std::string_view::npos) continue;
    languages.emplace_back(locale);
  }
  if (languages.empty()) languages.emplace_back("en_US");
  std::vector<const gchar*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

// WebKit measures the page's memory every 30 s and, once it is over a share
// of its limit, releases memory with a full garbage collection that holds the
// page for a frame or more. Its default limit (at most 3 GB) suits a browser
// of many tabs; here one page holds the whole vault, so a large vault would be
// "under pressure" at every measure, forever. The limit is the machine's
// physical memory instead, with WebKit's own shares of it and its poll
// interval kept, so a page that really grows too big is still trimmed (and
// the system's own low-memory signals are handled as before).
// Answers null when the machine's memory cannot be read: WebKit's default then.
WebKitMemoryPressureSettings* web_process_memory_settings() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return nullptr;
  constexpr unsigned long long kMegabyte = 1024 * 1024;
  const auto megabytes =
      static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page_size) / kMegabyte;
  if (megabytes == 0) return nullptr;
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(
      settings, static_cast<guint>(std::min<unsigned long long>(megabytes, G_MAXUINT)));
  return settings;
}

// Compressed copies of large answers live in the data folder, private to the
// user like the rest of it; without one, answers are compressed as they go.
std::shared_ptr<AnswerCopies> answer_copies() {
  constexpr std::string_view kCopiesFolder = "answer-copies";
  auto data_folder = resolve_data_folder();
  if (!data_folder) return nullptr;
  return std::make_shared<AnswerCopies>(*data_folder / kCopiesFolder);
}

// True when GL can only be had from Mesa's software rasteriser: no render node, so no graphics card for
// WebKit to paint with, or software GL asked for in the environment.
bool software_gl() {
  const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced != nullptr && *forced != '\0' && std::string_view(forced) != "0") return true;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

// The library that keeps the allocator's given-back pages in their neighbours' mappings (page_mappings.cpp).
constexpr const char* kPageMappingsLibrary = "libcorvane_page_mappings.so";

// WebKit's memory check reads the page's whole /proc/self/smaps on its main thread, and its cost grows with
// the page's mappings; the preloaded library keeps the allocator from splitting them by the thousand. The
// processes WebKit starts inherit this one's environment. The library sits next to the program; a program
// without it (or a system without /proc) runs as before, and a preload already asked for stays first.
void preload_page_mappings() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  const auto library = program.parent_path() / kPageMappingsLibrary;
  if (!std::filesystem::is_regular_file(library, error)) return;
  // The loader splits LD_PRELOAD at spaces and colons: a path holding one cannot be given there.
  if (library.string().find_first_of(" :") != std::string::npos) return;
  const char* existing = g_getenv("LD_PRELOAD");
  std::string preload = existing != nullptr && *existing != '\0' ? std::string(existing) + ":" : std::string();
  if (preload.find(library.string()) != std::string::npos) return;
  g_setenv("LD_PRELOAD", (preload + library.string()).c_str(), TRUE);
}

// How far the page's script heap may grow past what its last full collection kept before it collects
// again in full. JavaScriptCore lets a heap that is small against the machine's memory grow to up to four
// times what it kept, and the allocator keeps the pages that garbage took resident after it is collected:
// half a minute into an opening of 100,000 notes the page sat 200-400 MB higher than it does when the
// heap may grow by half of what was kept. Then it collects in full every few seconds while such a vault
// opens (five to eight times in its first half minute rather than two or three); each collection still
// marks beside the page's thread, pauses it no longer than before, and the opening's fill gets as far.
// What a collection keeps is the same; only when collections come changes. A value already in the
// environment stands.
void limit_script_heap_growth() {
  constexpr const char* kGrowthLimit = "JSC_heapGrowthMaxIncrease";
  g_setenv(kGrowthLimit, "0.5", FALSE);
}

}  // namespace

void choose_web_painting() {
  preload_page_mappings();
  limit_script_heap_growth();
  // WebKit paints through Skia on the GPU by default. On a software GL driver every frame of that is
  // rasterised by llvmpipe, a few times slower than Skia's own CPU painting. A choice already made in the
  // environment stands.
  constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  if (g_getenv(kCpuPainting) != nullptr || !software_gl()) return;
  g_setenv(kCpuPainting, "1", FALSE);
}

class GtkShell final : public Shell {
 public:
  GtkShell(const AppContext& context, CommandRouter& router, const StartupOptions& options)
      : context_(context), router_(router), options_(options), delivery_(std::make_shared<EventDelivery>()) {
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open a display for the window");
    std::vector<std::pair<std::string, std::string>> permitted;
    for (const auto& allowed : context_.permissions) permitted.emplace_back(allowed.plugin, allowed.operation);
    auto table = ShellOperationTable::build(permitted, window_operations());
    if (!table) throw std::runtime_error(table.error());
    operations_ = std::make_unique<ShellOperationTable>(std::move(*table));
    endpoint_ = std::make_unique<IpcEndpoint>(router_, *operations_, kMaxVaultFileBytes, answer_copies());
  }

  std::expected<void, std::string> create_window(const WindowConfig& entry) override;
  EventSink event_sink() override;
  void prepare_restart() override;
  bool raise_window(std::string_view label) override;
  std::expected<void, std::string> run() override {
    if (window_ == nullptr) return std::unexpected(std::string("no window was created"));
    gtk_main();
    return {};
  }

 private:
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer self);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);

  std::vector<ShellOperationEntry> window_operations();
  bool permitted_frame_source(std::string_view url) const;
  std::optional<GdkWindowEdge> edge_at(double x, double y) const;
  void begin_closing();
  void finish_closing();

  const AppContext& context_;
  CommandRouter& router_;
  StartupOptions options_;
  std::shared_ptr<EventDelivery> delivery_;
  std::unique_ptr<ShellOperationTable> operations_;
  std::unique_ptr<IpcEndpoint> endpoint_;
  GtkWidget* window_ = nullptr;
  std::string window_label_;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  bool closing_ = false;
  bool edge_cursor_ = false;
  std::chrono::steady_clock::time_point close_deadline_;
};

std::unique_ptr<Shell> make_gtk_shell(const AppContext& context, CommandRouter& router, const StartupOptions& options) {
  return std::make_unique<GtkShell>(context, router, options);
}

EventSink GtkShell::event_sink() {
  return [delivery = delivery_](std::string_view event, const Json& payload) -> bool {
    {
      std::lock_guard lock(delivery->mutex);
      if (delivery->view == nullptr) return false;
    }
    const auto event_text = Json(std::string(event)).dump(-1, ' ', true, Json::error_handler_t::replace);
    const auto payload_text = payload.dump(-1, ' ', true, Json::error_handler_t::replace);
    struct Pending {
      std::shared_ptr<EventDelivery> delivery;
      std::string script;
    };
    auto* pending = new Pending{
        delivery, "window.__CORVANE__ && window.__CORVANE__.__dispatch(" + event_text + ", " + payload_text + ");"};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* job = static_cast<Pending*>(data);
          std::lock_guard lock(job->delivery->mutex);
          if (job->delivery->view != nullptr)
            webkit_web_view_evaluate_javascript(job->delivery->view, job->script.c_str(),
                                                static_cast<gssize>(job->script.size()), nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<Pending*>(data); });
    return true;
  };
}

std::expected<void, std::string> GtkShell::create_window(const WindowConfig& entry) {
  if (window_ != nullptr) return std::unexpected(std::string("the window ") + entry.label + " already exists");
  window_label_ = entry.label;

  // The web view keeps its own storage inside the data folder, so each user
  // (and each test's configuration folder) has its own.
  auto data_folder = TRY(resolve_data_folder());
  const auto web_data = (data_folder / "webview").string();
  const auto web_cache = (data_folder / "webview-cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr);
  WebKitMemoryPressureSettings* memory = web_process_memory_settings();
  web_context_ = memory != nullptr
                     ? WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                                       "memory-pressure-settings", memory, nullptr))
                     : webkit_web_context_new_with_website_data_manager(data_manager);
  if (memory != nullptr) webkit_memory_pressure_settings_free(memory);
  g_object_unref(data_manager);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  for (const auto scheme : {kAppScheme, kIpcScheme, kAssetScheme}) {
    const std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_register_uri_scheme(web_context_, std::string(kAppScheme).c_str(), on_app_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, std::string(kIpcScheme).c_str(), on_ipc_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, std::string(kAssetScheme).c_str(), on_asset_scheme, this,
                                         nullptr);

  attach_download_handling(web_context_, event_sink());
  enable_spell_checking(web_context_);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, shell->context_.identity.product_name.c_str());
                       webkit_application_info_set_version(info, 0, 2, 0);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                                          return static_cast<GtkShell*>(data)->view_;
                                        }),
                                        self);
                     }),
                     this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script(bridge_script());
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content,
                                   "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("CORVANE_DEVTOOLS") != nullptr);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  // New windows: deny_new_window refuses every one, so none is ever created.
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer) -> GtkWidget* {
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     (void)deny_new_window(uri != nullptr ? uri : "");
                     return nullptr;
                   }),
                   nullptr);
  // Alerts, confirms and prompts of the page are suppressed: the page shows its own dialogs.
  g_signal_connect(view_, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  // Notification (and every other) permission request of the page is denied;
  // notifications go through the notification commands.
  g_signal_connect(view_, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     if (shell->window_ != nullptr) gtk_window_close(GTK_WINDOW(shell->window_));
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
                     // A crashed page would leave a blank window; start it again unless closing.
                     if (!static_cast<GtkShell*>(self)->closing_) webkit_web_view_reload(view);
                   }),
                   this);
  gtk_widget_add_events(GTK_WIDGET(view_), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(on_motion), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, entry.title.c_str());
  gtk_window_set_default_size(window, entry.width, entry.height);
  GdkGeometry geometry{};
  geometry.min_width = entry.min_width;
  geometry.min_height = entry.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window, entry.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(window, entry.resizable ? TRUE : FALSE);
  gtk_window_set_deletable(window, entry.closable ? TRUE : FALSE);
  gtk_window_set_keep_above(window, entry.always_on_top ? TRUE : FALSE);
  if (entry.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_window_set_focus_on_map(window, entry.focused ? TRUE : FALSE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  {
    std::lock_guard lock(delivery_->mutex);
    delivery_->view = view_;
  }

  std::string page = entry.page == "index.html" ? std::string() : entry.page;
  const std::string address = std::string(kAppOrigin) + "/" + page;
  webkit_web_view_load_uri(view_, address.c_str());
  if (entry.visible) gtk_widget_show_all(window_);
  if (entry.maximized) gtk_window_maximize(window);
  return {};
}

// ---- the app scheme: the embedded page and its files

void GtkShell::on_app_scheme(WebKitURISchemeRequest* request, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  const char* host_uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_origin(host_uri != nullptr ? host_uri : "")) {
    finish_plain(request, 404, "Not found");
    return;
  }
  const std::string path =
      webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "/";
  g_object_ref(request);
  const AppContext* context = &self->context_;
  run_off_main_thread<HttpAnswer>(
      [context, path] {
        HttpAnswer answer;
        const AssetEntry* entry = resolve_asset(context->assets.table, path);
        if (entry == nullptr) return HttpAnswer{404, "text/plain; charset=utf-8", "Not found", {}};
        auto bytes = asset_bytes(context->assets.table, *entry);
        if (!bytes) return HttpAnswer{500, "text/plain; charset=utf-8", bytes.error(), {}};
        answer.content_type = asset_content_type(entry->key);
        answer.body = std::move(*bytes);
        answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
        if (answer.content_type.starts_with("text/html"))
          answer.headers.emplace_back("Content-Security-Policy", context->content_security_policy(entry->key));
        return answer;
      },
      [request](HttpAnswer& answer) {
        finish_request(request, answer.status, answer.content_type, std::move(answer.body), answer.headers);
        g_object_unref(request);
      });
}

// ---- the ipc scheme: WebKit's requests handed to the endpoint

namespace {

// The parts of large answers are handed to the page a few at a time over all
// answers, the answers taking turns: each part crosses as one message, and the
// page's other messages (a small answer, events) go between them rather than
// behind every part of every large answer already here.
constexpr int kPartsAtOnce = 8;
constexpr const char* kTakePart = "window.__CORVANE__ && window.__CORVANE__.__part(id, index, text);";

// One answer's parts still to hand over, holding its view until the last call is done.
struct Handing {
  WebKitWebView* view;
  std::string id;
  std::vector<std::string> parts;
  std::size_t next = 0;
  int running = 0;
};

// The answers with parts not yet handed, in turn order, and the calls under way.
struct PartTurns {
  std::deque<Handing*> waiting;
  int running = 0;
};

PartTurns& part_turns() {
  static PartTurns turns;  // the main thread's only
  return turns;
}

void pump_parts();

void part_taken(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value != nullptr) g_object_unref(value);
  g_clear_error(&error);
  auto* handing = static_cast<Handing*>(data);
  handing->running -= 1;
  part_turns().running -= 1;
  if (handing->running == 0 && handing->next == handing->parts.size()) {
    g_object_unref(handing->view);
    delete handing;
  }
  pump_parts();
}

// Calls the page's part receiver with the next part of the answer whose turn
// it is, while fewer than kPartsAtOnce calls are under way. A page that has
// gone (reloaded) drops parts it does not await.
void pump_parts() {
  PartTurns& turns = part_turns();
  while (turns.running < kPartsAtOnce && !turns.waiting.empty()) {
    Handing* handing = turns.waiting.front();
    turns.waiting.pop_front();
    const std::size_t index = handing->next++;
    if (handing->next < handing->parts.size()) turns.waiting.push_back(handing);
    // The string argument uses the part's own bytes (and their closing NUL): no copy here.
    auto* text = new std::string(std::move(handing->parts[index]));
    GVariant* argument = g_variant_new_from_data(
        G_VARIANT_TYPE_STRING, text->c_str(), text->size() + 1, TRUE,
        [](gpointer data) { delete static_cast<std::string*>(data); }, text);
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "id", g_variant_new_string(handing->id.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "index", g_variant_new_double(static_cast<double>(index)));
    g_variant_builder_add(&arguments, "{sv}", "text", argument);
    handing->running += 1;
    turns.running += 1;
    webkit_web_view_call_async_javascript_function(handing->view, kTakePart, -1, g_variant_builder_end(&arguments),
                                                   nullptr, nullptr, nullptr, part_taken, handing);
  }
}

// Hands `parts` of the answer `id` to the page of `view`, in order, taking
// turns with the other answers' parts.
void hand_parts(WebKitWebView* view, std::string id, std::vector<std::string> parts) {
  if (parts.empty()) return;
  part_turns().waiting.push_back(new Handing{WEBKIT_WEB_VIEW(g_object_ref(view)), std::move(id), std::move(parts)});
  pump_parts();
}

// Sends the endpoint's answer from the main thread, whichever thread it came
// from; the request is released once answered. The answer's parts go to the
// page of the view that asked.
IpcReply reply_to(WebKitURISchemeRequest* request) {
  g_object_ref(request);
  return [request](IpcAnswer answer) {
    struct Ready {
      WebKitURISchemeRequest* request;
      IpcAnswer answer;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* ready = static_cast<Ready*>(data);
          finish_request(ready->request, ready->answer.status, ready->answer.content_type,
                         std::move(ready->answer.body), ready->answer.headers);
          WebKitWebView* view = webkit_uri_scheme_request_get_web_view(ready->request);
          if (view != nullptr) hand_parts(view, std::move(ready->answer.parts_id), std::move(ready->answer.parts));
          return G_SOURCE_REMOVE;
        },
        new Ready{request, std::move(answer)},
        [](gpointer data) {
          auto* finished = static_cast<Ready*>(data);
          g_object_unref(finished->request);
          delete finished;
        });
  };
}

}  // namespace

void GtkShell::on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  IpcRequest head;
  head.scheme = webkit_uri_scheme_request_get_scheme(request) ? webkit_uri_scheme_request_get_scheme(request) : "";
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  head.method = method != nullptr ? method : "GET";
  head.headers = request_headers(request);
  if (const auto origin = head.headers.find("origin"); origin != head.headers.end()) head.origin = origin->second;
  const char* path = webkit_uri_scheme_request_get_path(request);
  head.path = path != nullptr ? path : "";
  head.from_app_view = webkit_uri_scheme_request_get_web_view(request) == self->view_;
  // Refusals need no body: the body of a refused request is never read.
  if (auto refused = self->endpoint_->screen(head)) {
    finish_request(request, refused->status, refused->content_type, std::move(refused->body), refused->headers);
    return;
  }

  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    self->endpoint_->handle(std::move(head), reply_to(request));
    return;
  }
  // The body is read off the main thread, straight into the request's own
  // string: large writes take a while, and a copy of every byte besides.
  struct Reading {
    IpcRequest head;
    IpcReply reply;
    GInputStream* body;
    std::string error;
  };
  auto reading = std::make_shared<Reading>(Reading{std::move(head), reply_to(request), body, {}});
  run_off_main_thread<bool>([reading] { return read_whole_body(reading->body, reading->head.body, reading->error); },
                            [self, reading](bool& read) {
                              g_object_unref(reading->body);
                              if (!read) {
                                reading->reply(IpcAnswer{400,
                                                         "text/plain; charset=utf-8",
                                                         "The request body could not be read: " + reading->error,
                                                         {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}}});
                                return;
                              }
                              self->endpoint_->handle(std::move(reading->head), std::move(reading->reply));
                            });
}

bool GtkShell::raise_window(std::string_view label) {
  if (window_ == nullptr || label != window_label_) return false;
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_deiconify(window);
  gtk_widget_show(window_);
  gtk_window_present(window);
  return true;
}

// The window's operations, each run on the main thread against the window.
std::vector<ShellOperationEntry> GtkShell::window_operations() {
  using Outcome = std::expected<Json, ShellOperationRefusal>;
  auto on_window = [this](void (*act)(GtkWindow*)) {
    return [this, act](const Json&) -> Outcome {
      if (window_ != nullptr) act(GTK_WINDOW(window_));
      return Json(nullptr);
    };
  };
  // Listener tables live in the page: the shell only acknowledges.
  auto acknowledge = [](const Json&) -> Outcome { return Json(nullptr); };
  auto toggle_maximize = on_window([](GtkWindow* window) {
    if (gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
    else
      gtk_window_maximize(window);
  });
  return {
      {"event", "listen", acknowledge},
      {"event", "unlisten", acknowledge},
      {"window", "close", on_window([](GtkWindow* window) { gtk_window_close(window); })},
      {"window", "minimize", on_window([](GtkWindow* window) { gtk_window_iconify(window); })},
      {"window", "toggle_maximize", toggle_maximize},
      {"window", "internal_toggle_maximize", toggle_maximize},
      {"window", "is_maximized",
       [this](const Json&) -> Outcome {
         return Json(window_ != nullptr && gtk_window_is_maximized(GTK_WINDOW(window_)) == TRUE);
       }},
      {"window", "set_title",
       [this](const Json& args) -> Outcome {
         const auto title = args.find("title");
         if (title == args.end() || !title->is_string()) {
           return std::unexpected(
               ShellOperationRefusal{400, "invalid args `title` for command `window.set_title`: expected a string"});
         }
         if (window_ != nullptr) gtk_window_set_title(GTK_WINDOW(window_), title->get<std::string>().c_str());
         return Json(nullptr);
       }},
      {"window", "start_dragging",
       [this](const Json&) -> Outcome {
         if (window_ == nullptr) return Json(nullptr);
         GdkDisplay* display = gtk_widget_get_display(window_);
         GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
         gint x = 0, y = 0;
         gdk_device_get_position(pointer, nullptr, &x, &y);
         gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
         return Json(nullptr);
       }},
  };
}

// ---- the asset scheme: media files of open vaults

void GtkShell::on_asset_scheme(WebKitURISchemeRequest* request, gpointer) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto headers = request_headers(request);
  const auto range = headers.find("range");
  std::optional<std::string> range_header;
  if (range != headers.end()) range_header = range->second;
  const std::string path = raw_path != nullptr ? raw_path : "";
  const bool right_host = uri != nullptr && std::string_view(uri).starts_with("asset://localhost/");
  g_object_ref(request);
  run_off_main_thread<HttpAnswer>(
      [path, range_header, right_host]() -> HttpAnswer {
        const HttpAnswer refused{403, "text/plain; charset=utf-8", "Forbidden", {}};
        if (!right_host) return refused;
        const auto decoded = decode_media_path(path);
        if (!decoded) return refused;
        const auto allowed = resolve_media_path(*decoded);
        if (!allowed) return refused;
        auto opened = open_regular_file(allowed->string());
        if (std::holds_alternative<int>(opened)) return HttpAnswer{404, "text/plain; charset=utf-8", "Not found", {}};
        const auto file = std::get<OpenedFile>(opened);
        HttpAnswer answer;
        answer.content_type = media_content_type(*decoded);
        const bool ranges = media_supports_ranges(*decoded);
        auto choice = ranges ? choose_range(range_header, file.size) : RangeChoice{WholeFile{}};
        std::uint64_t first = 0;
        std::uint64_t count = file.size;
        if (std::holds_alternative<Unsatisfiable>(choice)) {
          ::close(file.fd);
          return HttpAnswer{416,
                            "text/plain; charset=utf-8",
                            "Range not satisfiable",
                            {{"Content-Range", "bytes */" + std::to_string(file.size)}}};
        }
        if (const auto* slice = std::get_if<ByteRange>(&choice)) {
          first = slice->first;
          count = slice->last - slice->first + 1;
          answer.status = 206;
          answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(slice->first) + "-" +
                                                           std::to_string(slice->last) + "/" +
                                                           std::to_string(file.size));
        }
        if (ranges) answer.headers.emplace_back("Accept-Ranges", "bytes");
        answer.body.resize(count);
        const std::size_t done = read_at(file.fd, answer.body.data(), static_cast<std::size_t>(count), first);
        ::close(file.fd);
        answer.body.resize(done);  // a file that shrank meanwhile answers what is there
        return answer;
      },
      [request](HttpAnswer& answer) {
        finish_request(request, answer.status, answer.content_type, std::move(answer.body), answer.headers);
        g_object_unref(request);
      });
}

// ---- the page guards

bool GtkShell::permitted_frame_source(std::string_view url) const {
  // Frames the policy allows (the video players, media, blobs). Empty
  // about:blank frames are made without asking; srcdoc frames are refused,
  // as the page never makes them (its sanitiser removes the attribute).
  if (url.starts_with("blob:") || url.starts_with("asset://localhost/")) return true;
  for (const auto& origin : context_.embed_frame_origins) {
    if (url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/') return true;
  }
  return false;
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string_view url = uri != nullptr ? uri : "";
      // WebKitGTK asks the same question for frames without saying which frame;
      // frame sources the policy admits pass here, and a top-level navigation to
      // one of them is refused when its response arrives (below) or its load
      // fails (on_load_failed).
      if (allow_navigation(url) || self->permitted_frame_source(url))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      const bool main_frame = webkit_response_policy_decision_is_main_frame_main_resource(response);
      // The top-level page is only ever the app's own; nothing is downloaded into the window.
      if ((main_frame && !allow_navigation(uri != nullptr ? uri : "")) ||
          !webkit_response_policy_decision_is_mime_type_supported(response))
        webkit_policy_decision_ignore(decision);
      else
        webkit_policy_decision_use(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

gboolean GtkShell::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer) {
  // A refused top-level load leaves the page where it was: no error page in its place.
  return failing_uri != nullptr && !allow_navigation(failing_uri) ? TRUE : FALSE;
}

// ---- the frameless window's resize edges

std::optional<GdkWindowEdge> GtkShell::edge_at(double x, double y) const {
  if (window_ == nullptr || gtk_window_is_maximized(GTK_WINDOW(window_))) return std::nullopt;
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
  const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

gboolean GtkShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
  const auto edge = self->edge_at(event->x, event->y);
  if (!edge) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(self->window_), *edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

gboolean GtkShell::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self_pointer) {
  auto* self = static_cast<GtkShell*>(self_pointer);
  const auto edge = self->edge_at(event->x, event->y);
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (!edge) {
    if (self->edge_cursor_) {
      gdk_window_set_cursor(surface, nullptr);
      self->edge_cursor_ = false;
    }
    return FALSE;
  }
  const char* name = "default";
  switch (*edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      name = "nw-resize";
      break;
    case GDK_WINDOW_EDGE_NORTH_EAST:
      name = "ne-resize";
      break;
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      name = "sw-resize";
      break;
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      name = "se-resize";
      break;
    case GDK_WINDOW_EDGE_NORTH:
      name = "n-resize";
      break;
    case GDK_WINDOW_EDGE_SOUTH:
      name = "s-resize";
      break;
    case GDK_WINDOW_EDGE_WEST:
      name = "w-resize";
      break;
    case GDK_WINDOW_EDGE_EAST:
      name = "e-resize";
      break;
  }
  GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), name);
  gdk_window_set_cursor(surface, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
  self->edge_cursor_ = true;
  return TRUE;
}

// ---- closing

gboolean GtkShell::on_delete_event(GtkWidget*, GdkEvent*, gpointer self_pointer) {
  static_cast<GtkShell*>(self_pointer)->begin_closing();
  return TRUE;  // the window stays until the page has flushed
}

void GtkShell::begin_closing() {
  if (closing_) return;
  closing_ = true;
  close_deadline_ = std::chrono::steady_clock::now() + kCloseWaitLimit;
  // Hard limit: whatever happens, the process ends after the wait.
  g_timeout_add(
      static_cast<guint>(kCloseWaitLimit.count()),
      [](gpointer self) -> gboolean {
        static_cast<GtkShell*>(self)->finish_closing();
        return G_SOURCE_REMOVE;
      },
      this);
  webkit_web_view_call_async_javascript_function(
      view_, kPageFlushScript, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) g_object_unref(value);
        g_clear_error(&error);
        // The page's saves have been sent; wait for the native side to finish them.
        g_timeout_add(
            kClosePollIntervalMs,
            [](gpointer data) -> gboolean {
              auto* shell = static_cast<GtkShell*>(data);
              if (shell->router_.in_flight() > 0 && std::chrono::steady_clock::now() < shell->close_deadline_)
                return G_SOURCE_CONTINUE;
              shell->finish_closing();
              return G_SOURCE_REMOVE;
            },
            self);
      },
      this);
}

void GtkShell::prepare_restart() {
  const auto deadline = std::chrono::steady_clock::now() + kCloseWaitLimit;
  struct Flush {
    GtkShell* shell = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool flushed = false;
    void finish() {
      std::lock_guard lock(mutex);
      flushed = true;
      changed.notify_all();
    }
  };
  auto flush = std::make_shared<Flush>();
  flush->shell = this;
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* held = static_cast<std::shared_ptr<Flush>*>(data);
        WebKitWebView* view = (*held)->shell->view_;
        if (view == nullptr) {
          (*held)->finish();
          delete held;
          return G_SOURCE_REMOVE;
        }
        webkit_web_view_call_async_javascript_function(
            view, kPageFlushScript, -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              auto* held = static_cast<std::shared_ptr<Flush>*>(data);
              GError* error = nullptr;
              JSCValue* value =
                  webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
              if (value != nullptr) g_object_unref(value);
              g_clear_error(&error);
              (*held)->finish();
              delete held;
            },
            held);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Flush>(flush));
  {
    std::unique_lock lock(flush->mutex);
    flush->changed.wait_until(lock, deadline, [&] { return flush->flushed; });
  }
  // The page's saves have been sent: wait for them, but not for the command
  // that asked for the restart.
  while (router_.in_flight() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kClosePollIntervalMs));
  }
}

void GtkShell::finish_closing() {
  {
    std::lock_guard lock(delivery_->mutex);
    delivery_->view = nullptr;
  }
  std::fflush(nullptr);
  // Blocking work still running (a sign-in waiting on the browser) is not
  // waited for: files are written synchronously by the commands that change them.
  ::_exit(0);
}

}  // namespace corvane
