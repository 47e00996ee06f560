/*
 * Loads and stores the updater's two settings as a small JSON object. Reading falls back to the
 * defaults when a step fails, while writing reports its failure. Neither function locks, so a
 * caller changing one setting must guard the whole read, edit and write.
 */
#include "update/settings_file.hpp"

#include <cstring>

#include "base/json.hpp"
#include "config/data_files.hpp"
#include "vault/atomic_write.hpp"

namespace corvane::update {

namespace {

UpdateError local(std::string text) { return UpdateError(UpdateErrorCode::local, std::move(text)); }

}  // namespace

UpdateSettings read_update_state(const std::filesystem::path& path) {
  const auto content = read_regular_file(path, kMaxUpdateSettingsBytes);
  if (!content || content->size() >= kMaxUpdateSettingsBytes) return {};
  const auto document = parse_strict_json(*content);
  if (!document || !document->is_object()) return {};
  JsonObjectReader reader(*document, "updates.json");
  UpdateSettings settings;
  settings.automatic = reader.optional_bool("auto");
  settings.last_check_ms = reader.optional_unsigned("lastCheckMs");
  // One bad value drops both settings: with auto true and a text as lastCheckMs, automatic checks
  // read as unset.
  if (!reader.ok()) return {};
  return settings;
}

std::expected<void, UpdateError> write_update_state(const std::filesystem::path& path, const UpdateSettings& settings) {
  JsonRecord record = JsonRecord::object();
  record["auto"] = settings.automatic ? JsonRecord(*settings.automatic) : JsonRecord(nullptr);
  record["lastCheckMs"] = settings.last_check_ms ? JsonRecord(*settings.last_check_ms) : JsonRecord(nullptr);
  auto text = write_indented_json(record);
  if (!text) return std::unexpected(local(text.error()));
  // atomic_write puts the file into this folder, so it has to exist first.
  if (auto made = ensure_private_folder(path.parent_path()); !made) {
    return std::unexpected(local(std::strerror(made.error())));
  }
  auto written = atomic_write(path, *text, kMaxUpdateSettingsBytes, Expect::any(), kUpdateSettingsFileName);
  if (!written) return std::unexpected(local(written.error().message));
  return {};
}

}  // namespace corvane::update
