#pragma once

// A router with the vault area's commands over a fresh data folder, and a
// helper that sends one request the way the page does and waits for the reply.

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "commands/folder_picker.hpp"
#include "commands/vault_commands.hpp"
#include "config/app_state.hpp"
#include "config/vault_id.hpp"
#include "support/temp_dir.hpp"

namespace corvane::testing {

struct Reply {
  int status = 0;
  std::string content_type;
  std::string body;
  Json json() const { return Json::parse(body); }
};

// Answers folder dialogs from a script, and remembers the titles it was shown with.
class ScriptedPicker final : public FolderPicker {
 public:
  std::expected<std::optional<std::filesystem::path>, FolderPickError> next = std::nullopt;
  std::vector<std::string> titles;

  std::expected<std::optional<std::filesystem::path>, FolderPickError> pick_folder(std::string_view title) override {
    std::lock_guard lock(mutex_);
    titles.emplace_back(title);
    return next;
  }

 private:
  std::mutex mutex_;
};

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    state = load_vault_registry(home.path() / "app.corvane.desktop");
    register_vault_commands(router, state);
    router.set_event_sink([this](std::string_view event, const Json& payload) {
      std::lock_guard lock(events_mutex);
      events.emplace_back(std::string(event), payload);
      return true;
    });
    set_folder_picker(picker);
  }
  ~CommandTest() override {
    set_folder_picker(nullptr);
    // The media resolver keeps the state to the end of the process, whose last
    // moments may no longer serve a write still under way.
    state->recent_writer.settle();
  }

  Reply call(std::string name, const Json& args = Json::object()) { return send(std::move(name), args.dump(), {}); }

  Reply send(std::string name, std::string body, std::map<std::string, std::string> headers) {
    auto answer = std::make_shared<std::promise<CommandResponse>>();
    auto future = answer->get_future();
    const bool routed =
        router.route_command(std::move(name), std::move(body), std::move(headers),
                             [answer](CommandResponse response) { answer->set_value(std::move(response)); });
    EXPECT_TRUE(routed);
    if (!routed) return {};
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto response = future.get();
    return Reply{response.status, response.content_type, response.body};
  }

  // A vault folder approved the way a folder dialog approves it, then opened.
  std::string open_vault(const std::string& name = "Vault") {
    const auto folder = home.path() / name;
    std::filesystem::create_directories(folder);
    picker->next = std::optional<std::filesystem::path>(folder);
    const auto reply = call("vault_pick_folder");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json()["rootId"].get<std::string>();
  }

  static Json error(std::string_view code, std::string_view message) {
    return Json{{"code", code}, {"message", message}};
  }
  static Json error(std::string_view code, std::string_view message, std::string_view path) {
    return Json{{"code", code}, {"message", message}, {"path", path}};
  }

  TempDir home;
  std::shared_ptr<AppState> state;
  std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
  std::mutex events_mutex;
  std::vector<std::pair<std::string, Json>> events;
  CommandRouter router;  // last: destroyed first, so no command outlives what it uses
};

}  // namespace corvane::testing
