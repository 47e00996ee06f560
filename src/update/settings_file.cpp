#include "update/settings_file.hpp"

#include <cstring>

#include "config/data_files.hpp"
#include "sync/json.hpp"
#include "vault/atomic_write.hpp"

namespace corvane::update {

namespace {

UpdateError local(std::string text) { return UpdateError(UpdateErrorCode::local, std::move(text)); }

}  // namespace

UpdateSettings read_update_state(const std::filesystem::path& path) {
  const auto content = read_regular_file(path, kMaxUpdateSettingsBytes);
  if (!content || content->size() >= kMaxUpdateSettingsBytes) return {};
  const auto document = sync::parse_strict_json(*content);
  if (!document || !document->is_object()) return {};
  sync::JsonObjectReader reader(*document, "updates.json");
  UpdateSettings settings;
  settings.automatic = reader.optional_bool("auto");
  settings.last_check_ms = reader.optional_unsigned("lastCheckMs");
  if (!reader.ok()) return {};
  return settings;
}

std::expected<void, UpdateError> write_update_state(const std::filesystem::path& path, const UpdateSettings& settings) {
  sync::JsonRecord record = sync::JsonRecord::object();
  record["auto"] = settings.automatic ? sync::JsonRecord(*settings.automatic) : sync::JsonRecord(nullptr);
  record["lastCheckMs"] =
      settings.last_check_ms ? sync::JsonRecord(*settings.last_check_ms) : sync::JsonRecord(nullptr);
  auto text = sync::write_indented_json(record);
  if (!text) return std::unexpected(local(text.error()));
  if (auto made = ensure_private_folder(path.parent_path()); !made) {
    return std::unexpected(local(std::strerror(made.error())));
  }
  auto written = atomic_write(path, *text, kMaxUpdateSettingsBytes, Expect::any(), kUpdateSettingsFileName);
  if (!written) return std::unexpected(local(written.error().message));
  return {};
}

}  // namespace corvane::update
