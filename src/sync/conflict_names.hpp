#pragma once

// Names of conflict copies: "notes/plan (conflict, Lab PC 2, 2024-03-05 09.07).md".

#include <map>
#include <string>
#include <string_view>

#include "sync/clock.hpp"

namespace corvane::sync {

/// How a device appears in conflict-copy names: its name from `devices` cut
/// to letters, digits, space, "-", "." and "_" (40 characters at most) and
/// trimmed; "another device" when the id is unknown or nothing is left.
std::string device_label(const std::map<std::string, std::string>& devices, std::string_view device_id);

/// A local date and time as "2024-03-05 09.07".
std::string format_date_label(int year, int month, int day, int hour, int minute);

/// The same for a local date and time from the sync clock.
inline std::string format_date_label(const LocalDateTime& at) {
  return format_date_label(at.year, at.month, at.day, at.hour, at.minute);
}

/// The `attempt`-th candidate name (1 first) of a conflict copy of `path`.
std::string conflict_copy_path(std::string_view path, std::string_view label, std::string_view date_label, int attempt);

}  // namespace corvane::sync
