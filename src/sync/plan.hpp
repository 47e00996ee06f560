#pragma once

// What a sync run does with each vault path, decided from three digests: the
// local content, the cloud content, and the content both sides last agreed on
// (the base).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sync/manifest.hpp"

namespace corvane::sync {

/// One local file as the scan found it.
struct LocalRow {
  std::string sha256;
  std::uint64_t size = 0;
  std::int64_t mtime_us = 0;

  bool operator==(const LocalRow&) const = default;
};

/// One planned step for one path.
struct PlanAction {
  enum class Kind : std::uint8_t { settle, upload, download, remove_local, remove_remote, conflict };

  Kind kind = Kind::settle;
  std::string path;
  std::optional<std::string> digest;  // `settle`: the base to record, none to forget it
  std::optional<RemoteEntry> remote;  // `download` and `conflict`
  std::optional<LocalRow> local;      // `download` when the file exists locally, `remove_local`

  bool operator==(const PlanAction&) const = default;
};

/// The local side: vault path to the scanned file.
using LocalTable = std::map<std::string, LocalRow>;
/// The base: vault path to the digest both sides last agreed on.
using BaseTable = std::map<std::string, std::string>;
/// The cloud side: vault path to its manifest entry.
using RemoteTable = std::map<std::string, RemoteEntry>;

/// One action for every path of the three tables that needs one, in ascending
/// byte order of path. A cloud entry without content counts as absent.
std::vector<PlanAction> plan_sync(const LocalTable& local, const BaseTable& base, const RemoteTable& remote);

}  // namespace corvane::sync
