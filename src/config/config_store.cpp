/*
 * Loads, filters and patches config.json. Reading and updating share one loader, which sets a
 * damaged file aside and keeps only the known sections. A plain read ignores the loader's error
 * codes, while an update refuses to write when either is set. An update checks the whole patch
 * first, then loads, merges and writes under the configuration lock, so two updates cannot lose
 * each other's sections.
 */
#include "config/config_store.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

#include "base/try.hpp"
#include "config/app_state.hpp"
#include "config/data_files.hpp"
#include "vault/atomic_write.hpp"
#include "vault/file_time.hpp"
#include "vault/system_calls.hpp"

namespace corvane {

namespace {

constexpr std::string_view kConfigFileName = "config.json";
// Names tried when setting a damaged file aside.
constexpr int kSetAsideAttempts = 64;

bool is_config_key(std::string_view key) { return std::ranges::find(kConfigKeys, key) != kConfigKeys.end(); }

// What reading config.json found.
struct LoadedConfig {
  // Stays an empty object on every failure, so readers can use it without looking at the codes.
  ConfigDocument document = ConfigDocument::object();
  int read_error = 0;       // the file exists but could not be read
  int set_aside_error = 0;  // the file was damaged and could not be moved aside
};

LoadedConfig load(AppState& state) {
  LoadedConfig loaded;
  auto text = read_regular_file(state.config_path, kMaxConfigFileBytes);
  if (!text) {
    // A missing file is the normal first start and not an error.
    if (text.error() != ENOENT) loaded.read_error = text.error();
    return loaded;
  }
  // read_regular_file returns up to one byte more than the cap, so a larger file shows here as
  // 2097153 bytes against 2097152.
  bool damaged = text->size() > kMaxConfigFileBytes;
  ConfigDocument parsed;
  if (!damaged) {
    // With exceptions turned off, bad JSON gives a discarded value. Valid JSON that is not an
    // object, such as [], counts as damaged too.
    parsed = ConfigDocument::parse(*text, nullptr, false);
    damaged = parsed.is_discarded() || !parsed.is_object();
  }
  if (damaged) {
    if (auto moved = set_aside_corrupt_config(state); !moved) loaded.set_aside_error = moved.error();
    return loaded;
  }
  for (auto& [key, value] : parsed.items()) {
    // update_config writes back what this loop keeps, so a section outside kConfigKeys disappears
    // from the file at the next update.
    if (is_config_key(key)) loaded.document[key] = std::move(value);
  }
  return loaded;
}

}  // namespace

std::expected<void, int> set_aside_corrupt_config(AppState& state) {
  // Never over an earlier set-aside copy: a second damaged file within the
  // same millisecond takes the next free millisecond's name.
  const std::int64_t start = now_ms();
  // Starts as EEXIST so that the loop is entered; any other result, success included, ends it. If
  // the names for 1000 and 1001 are taken, the file becomes config.corrupt-1002.json. When all the
  // attempts are used up, EEXIST is returned.
  int error = EEXIST;
  for (int attempt = 0; attempt < kSetAsideAttempts && error == EEXIST; ++attempt) {
    const auto aside =
        state.config_path.parent_path() / ("config.corrupt-" + std::to_string(start + attempt) + ".json");
    error = system_calls().rename_noreplace(state.config_path, aside);
  }
  if (error != 0) return std::unexpected(error);
  return {};
}

// Takes no lock itself and may rename the file, so callers have to see to the locking.
ConfigDocument load_config(AppState& state) { return load(state).document; }

ConfigDocument read_config_locked(AppState& state) {
  std::lock_guard lock(state.config_lock);
  return load_config(state);
}

std::expected<ConfigDocument, VaultError> update_config(AppState& state, const nlohmann::ordered_json& patch) {
  if (!patch.is_object()) {
    return std::unexpected(VaultError(VaultErrorCode::invalid_path, "The configuration patch must be an object"));
  }
  // Checked in ascending key order, so the first failing key decides.
  std::map<std::string, const nlohmann::ordered_json*> entries;
  // The map holds pointers into `patch`, which outlives it.
  for (const auto& [key, value] : patch.items()) entries[key] = &value;
  for (const auto& [key, value] : entries) {
    if (!is_config_key(key)) {
      return std::unexpected(VaultError(VaultErrorCode::unsupported, "Config key \"" + key + "\" is not allowed", key));
    }
    std::size_t size = 0;
    try {
      // dump() throws on text that is not valid UTF-8, which becomes an error naming the key. The
      // limit is in bytes: 524288 pass, 524289 do not.
      size = value->dump().size();
    } catch (const nlohmann::json::exception& error) {
      return std::unexpected(VaultError(VaultErrorCode::io, error.what(), key));
    }
    if (size > kMaxConfigValueBytes) {
      return std::unexpected(VaultError(
          VaultErrorCode::unsupported,
          "Config value for \"" + key + "\" exceeds " + std::to_string(kMaxConfigValueBytes / 1024) + " KB", key));
    }
  }

  std::lock_guard lock(state.config_lock);
  // Calls load directly: read_config_locked would lock the same non-recursive mutex again, and
  // load_config would drop the error codes checked next.
  LoadedConfig loaded = load(state);
  if (loaded.read_error != 0) return std::unexpected(describe_io_error(loaded.read_error, kConfigFileName));
  if (loaded.set_aside_error != 0) return std::unexpected(describe_io_error(loaded.set_aside_error, kConfigFileName));

  ConfigDocument merged = std::move(loaded.document);
  for (const auto& [key, value] : entries) {
    if (value->is_null()) {
      // Removing a section that is not there does nothing.
      merged.erase(key);
    } else {
      // The conversion from ordered_json sorts the keys at every level.
      merged[key] = ConfigDocument(*value);
    }
  }
  std::string text;
  try {
    text = merged.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(VaultError(VaultErrorCode::io, error.what(), kConfigFileName));
  }
  if (auto folder = ensure_private_folder(state.data_folder); !folder) {
    return std::unexpected(describe_io_error(folder.error(), kConfigFileName));
  }
  // The section limit alone does not bound the file: six sections of 512 KB make 3 MB, above the 2
  // MB cap passed here.
  TRY(atomic_write(state.config_path, text, kMaxConfigFileBytes, Expect::any(), kConfigFileName));
  return merged;
}

}  // namespace corvane
