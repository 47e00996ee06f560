#pragma once

// One device of a synced vault for engine tests: a real vault folder, the
// device's sync state, and a run of the engine against a given cloud store.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"
#include "sync/engine.hpp"
#include "vault/file_ops.hpp"

namespace corvane::testing {

/// Random bytes from a generator seeded per device, so two devices never draw
/// the same nonces.
class SeededRandom final : public sync::RandomSource {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  void fill(std::span<std::uint8_t> bytes) override {
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(engine_());
  }

 private:
  std::mt19937_64 engine_;
};

inline constexpr std::uint64_t kSyncNow = 1'710'000'000'000;
inline const std::string kSyncVaultId = "v00112233445566aa";

class SyncDevice {
 public:
  using Progress = std::tuple<std::string, std::uint64_t, std::uint64_t>;

  SyncDevice(std::string id, std::string name) : id_(std::move(id)), name_(std::move(name)) {
    std::filesystem::create_directories(dir_ / "vault");
    root_ = canonical_vault_dir(dir_ / "vault").value();
    state.sync_vault_id = kSyncVaultId;
    state.name = "Notes";
  }

  sync::VaultSyncState state;
  sync::SyncOutcome outcome;
  std::vector<Progress> progress;
  std::string date_label = "2024-03-05 09.07";
  sync::ScopeOptions scope;
  std::uint64_t size_limit = sync::kSyncSizeLimit;

  const std::filesystem::path& root() const { return root_; }
  const std::string& id() const { return id_; }

  std::expected<void, sync::EngineError> sync(sync::RemoteStore& cloud, std::uint64_t now = kSyncNow) {
    progress.clear();
    sync::SyncRunContext context;
    context.vault_root = root_;
    context.remote = &cloud;
    context.device_id = id_;
    context.device_name = name_;
    context.date_label = date_label;
    context.progress = [this](std::string_view phase, std::uint64_t done, std::uint64_t total) {
      progress.emplace_back(std::string(phase), done, total);
    };
    context.now_ms = now;
    context.size_limit = size_limit;
    context.scope = scope;
    context.random = random_;
    return sync::run_sync(context, state, outcome);
  }

  void write(std::string_view path, std::string_view content) const {
    dir_.write("vault/" + std::string(path), content);
  }
  std::string read(std::string_view path) const { return dir_.read("vault/" + std::string(path)); }
  bool exists(std::string_view path) const { return std::filesystem::exists(root_ / path); }
  void remove(std::string_view path) const { std::filesystem::remove(root_ / path); }
  /// Moves a file's modification time, so a rewrite is seen as a change even
  /// on a coarse clock.
  void touch(std::string_view path, int seconds) const {
    const auto at = root_ / path;
    std::filesystem::last_write_time(at, std::filesystem::last_write_time(at) + std::chrono::seconds(seconds));
  }
  /// A file of `size` zero bytes, made without writing them.
  void write_sparse(std::string_view path, std::uint64_t size) const {
    std::ofstream(root_ / path).close();
    std::filesystem::resize_file(root_ / path, size);
  }

  /// Every file below the vault root (the reserved folder included) with its content.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root_)) {
      if (!item.is_regular_file()) continue;
      found[std::filesystem::relative(item.path(), root_).string()] =
          dir_.read("vault/" + std::filesystem::relative(item.path(), root_).string());
    }
    return found;
  }

  /// The contents of the files in the vault's trash, by their original name.
  std::vector<std::string> trashed() const {
    std::vector<std::string> contents;
    const auto trash = root_ / ".corvane/trash";
    if (!std::filesystem::exists(trash)) return contents;
    for (const auto& item : std::filesystem::recursive_directory_iterator(trash)) {
      if (item.is_regular_file() && item.path().parent_path().filename() == "data") {
        contents.push_back(dir_.read(std::filesystem::relative(item.path(), dir_.path()).string()));
      }
    }
    return contents;
  }

 private:
  std::string id_;
  std::string name_;
  TempDir dir_;
  std::filesystem::path root_;
  std::shared_ptr<SeededRandom> random_ = std::make_shared<SeededRandom>(std::hash<std::string>{}(id_));
};

}  // namespace corvane::testing
