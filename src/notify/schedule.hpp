#pragma once

// A batch of reminders for a system scheduler: the items the page sends to
// `notify_schedule`, how they are read, and the validation every platform
// applies before handing them over.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vault/error.hpp"

namespace corvane::notify {

/// One reminder of a batch. Title and body are cleaned by validation.
struct ScheduleItem {
  std::int32_t id = 0;
  std::string key;
  std::string title;
  std::string body;
  std::int64_t at = 0;  // milliseconds since 1970

  bool operator==(const ScheduleItem&) const = default;
};

/// The most items one batch may carry.
inline constexpr std::size_t kMaxScheduleItems = 64;
/// How far ahead a reminder may be scheduled: 48 hours.
inline constexpr std::int64_t kMaxScheduleAheadMs = 172'800'000;
/// The longest key, in characters.
inline constexpr std::size_t kMaxKeyCharacters = 1024;

/// A signed 32-bit integer from a JSON value, or the problem in the words of
/// the router's argument refusals ("invalid type: …", "invalid value: …").
std::expected<std::int32_t, std::string> read_int32(const nlohmann::ordered_json& value);

/// Reads one item: an object with `id`, `key`, `title`, `body` and `at` (other
/// keys ignored) or a five-element array in that order. Answers the problem as
/// an argument refusal would word it.
std::expected<ScheduleItem, std::string> read_schedule_item(const nlohmann::ordered_json& value);

/// UNSUPPORTED "At most 64 reminders can be scheduled at once".
VaultError too_many_items_error();

/// Validates a batch at wall-clock time `now` (ms): the count, then each item
/// in order (id above 0 and unique, key of 1 to 1,024 characters, not more
/// than 48 hours ahead). Items already past are dropped; the rest come back
/// with cleaned titles and bodies. Every refusal is UNSUPPORTED.
std::expected<std::vector<ScheduleItem>, VaultError> schedule_reminders(const std::vector<ScheduleItem>& items,
                                                                        std::int64_t now);

}  // namespace corvane::notify
