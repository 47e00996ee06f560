/*
 * Turns a manifest into text and back. Writing builds the layout by hand from small append
 * helpers, with the JSON library used only to quote strings, so field order and indentation are
 * fixed here. Reading goes through check_manifest, which parses the bytes, tests version and vault
 * id, and then filters the entries. A fault in the structure refuses the whole manifest, while a
 * well-formed entry that fails the filter is merely left out.
 */
#include "sync/manifest.hpp"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json.hpp"
#include "sync/content_ids.hpp"
#include "sync/scope_options.hpp"
#include "sync/syncable_path.hpp"

namespace corvane::sync {

namespace {

// ---- writing ---------------------------------------------------------------

void append_string(std::string& out, std::string_view text) {
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void append_key(std::string& out, std::string_view indent, std::string_view key) {
  out += indent;
  append_string(out, key);
  out += ": ";
}

// Each optional field writes its own trailing comma, which works because atMs and device are
// written for every entry and device closes the object without one. A new field therefore has to
// go before device.
void append_entry(std::string& out, const RemoteEntry& entry) {
  constexpr std::string_view kIndent = "      ";
  out += "{\n";
  if (entry.sha256) {
    append_key(out, kIndent, "sha256");
    append_string(out, *entry.sha256);
    out += ",\n";
  }
  append_key(out, kIndent, "size");
  out += std::to_string(entry.size);
  out += ",\n";
  if (entry.blob) {
    append_key(out, kIndent, "blob");
    append_string(out, *entry.blob);
    out += ",\n";
  }
  if (entry.deleted) {
    append_key(out, kIndent, "deleted");
    out += "true,\n";
  }
  append_key(out, kIndent, "atMs");
  out += std::to_string(entry.at_ms);
  out += ",\n";
  append_key(out, kIndent, "device");
  append_string(out, entry.device);
  out += "\n    }";
}

// std::map iterates in key order, so equal maps give equal text. The comma is written before each
// item but the first, and an empty map becomes "{}" on one line.
template <typename Value, typename AppendValue>
void append_map(std::string& out, const std::map<std::string, Value>& map, AppendValue append_value) {
  if (map.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ",\n";
    first = false;
    append_key(out, "    ", key);
    append_value(out, value);
  }
  out += "\n  }";
}

// ---- reading ---------------------------------------------------------------

std::optional<RemoteEntry> read_entry(const JsonValue& value, const std::string& path, std::string& fault) {
  // The label names the entry in a fault, for example files["a.md"]. Absent fields take defaults
  // here; whether the entry is usable is left to keeps_entry.
  JsonObjectReader reader(value, "files[\"" + path + "\"]");
  RemoteEntry entry;
  entry.sha256 = reader.optional_string("sha256");
  entry.size = reader.optional_unsigned("size").value_or(0);
  entry.blob = reader.optional_string("blob");
  entry.deleted = reader.optional_bool("deleted").value_or(false);
  entry.at_ms = reader.optional_unsigned("atMs").value_or(0);
  entry.device = reader.optional_string("device").value_or("");
  if (!reader.ok()) {
    fault = *reader.error();
    return std::nullopt;
  }
  return entry;
}

std::expected<Manifest, std::string> read_manifest(std::string_view bytes) {
  auto document = parse_strict_json(bytes);
  if (!document) return std::unexpected(std::move(document.error()));
  JsonObjectReader reader(*document, "manifest");
  Manifest manifest;
  const std::uint64_t version = reader.required_unsigned("version");
  // Tested before the narrowing cast, which would otherwise turn 4294967297 into 1 and let a
  // foreign version pass as the current one.
  if (version > std::numeric_limits<std::uint32_t>::max()) reader.fail("version", "is out of range");
  manifest.version = static_cast<std::uint32_t>(version);
  manifest.vault_id = reader.required_string("vaultId");
  manifest.name = reader.required_string("name");
  manifest.generation = reader.required_unsigned("generation");
  manifest.nonce = reader.required_string("nonce");
  manifest.updated_ms = reader.required_unsigned("updatedMs");
  const JsonValue* devices = reader.optional_object("devices");
  const JsonValue& files = reader.required_object("files");
  // Has to come before the loops, which rely on the objects the reader handed out.
  if (!reader.ok()) return std::unexpected(*reader.error());

  if (devices != nullptr) {
    for (const auto& [id, name] : devices->items()) {
      if (!name.is_string()) return std::unexpected("manifest: the name of device \"" + id + "\" is not a string");
      // The end hint makes insertion cheap when keys arrive in byte order, as serialize_manifest
      // writes them; in another order the item still lands in the right place, only more slowly.
      manifest.devices.emplace_hint(manifest.devices.end(), id, name.get<std::string>());
    }
  }
  std::string fault;
  for (const auto& [path, value] : files.items()) {
    auto entry = read_entry(value, path, fault);
    if (!entry) return std::unexpected(std::move(fault));
    manifest.files.emplace_hint(manifest.files.end(), path, std::move(*entry));
  }
  return manifest;
}

// Whether a manifest entry is kept when the manifest is read.
bool keeps_entry(const std::string& path, const RemoteEntry& entry) {
  // Default options rather than a device's own scope settings, so what is kept does not depend on
  // the device that reads.
  static constexpr ScopeOptions kEveryArea{};
  if (!is_syncable_path(path, kEveryArea)) return false;
  // A tombstone carries no digest or blob, so the test below would drop it and the deletion would
  // be lost.
  if (entry.deleted) return true;
  return entry.sha256 && is_valid_digest(*entry.sha256) && entry.blob && is_valid_file_id(*entry.blob);
}

}  // namespace

RemoteEntry new_remote_entry(std::string sha256, std::uint64_t size, std::string blob, std::uint64_t at_ms,
                             std::string device) {
  return RemoteEntry{std::move(sha256), size, std::move(blob), false, at_ms, std::move(device)};
}

RemoteEntry new_tombstone(std::uint64_t at_ms, std::string device) {
  // With no digest or blob, append_entry leaves both keys out, and the size is written as 0.
  return RemoteEntry{std::nullopt, 0, std::nullopt, true, at_ms, std::move(device)};
}

std::string serialize_manifest(const Manifest& manifest) {
  std::string out;
  // Only an estimate that saves reallocations; longer content still grows the string.
  out.reserve(256 + manifest.files.size() * 256);
  out += "{\n";
  append_key(out, "  ", "version");
  out += std::to_string(manifest.version) + ",\n";
  append_key(out, "  ", "vaultId");
  append_string(out, manifest.vault_id);
  out += ",\n";
  append_key(out, "  ", "name");
  append_string(out, manifest.name);
  out += ",\n";
  append_key(out, "  ", "generation");
  out += std::to_string(manifest.generation) + ",\n";
  append_key(out, "  ", "nonce");
  append_string(out, manifest.nonce);
  out += ",\n";
  append_key(out, "  ", "updatedMs");
  out += std::to_string(manifest.updated_ms) + ",\n";
  append_key(out, "  ", "devices");
  append_map(out, manifest.devices, [](std::string& o, const std::string& name) { append_string(o, name); });
  out += ",\n";
  append_key(out, "  ", "files");
  append_map(out, manifest.files, append_entry);
  out += "\n}";
  return out;
}

std::expected<Manifest, std::string> check_manifest(std::string_view bytes, std::string_view sync_vault_id) {
  auto manifest = read_manifest(bytes);
  if (!manifest) return std::unexpected("the sync manifest is unreadable: " + manifest.error());
  if (manifest->version != kManifestVersion) {
    return std::unexpected("the sync manifest has version " + std::to_string(manifest->version) +
                           " (this Corvane understands " + std::to_string(kManifestVersion) + "); update Corvane");
  }
  // Compared before anything is filtered or returned, so a caller never receives entries that
  // belong to a different vault.
  if (manifest->vault_id != sync_vault_id)
    return std::unexpected(std::string("the sync manifest belongs to another vault"));
  // A dropped entry looks to the caller exactly like a path the manifest never listed.
  std::erase_if(manifest->files, [](const auto& item) { return !keeps_entry(item.first, item.second); });
  return std::move(*manifest);
}

}  // namespace corvane::sync
