/*
 * Reads schedule items from JSON and applies the limits on a whole list. Reading comes first and
 * reports problems of type, range or shape as plain text, which the caller wraps in an argument
 * error. schedule_reminders then judges the values and answers with a VaultError, or with the
 * items still to come, their texts cleaned. The first problem found ends either stage, so no
 * partial list is returned.
 */
#include "notify/schedule.hpp"

#include <array>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "base/unicode_text.hpp"
#include "commands/args.hpp"
#include "notify/notification_text.hpp"

namespace corvane::notify {

namespace {

using Json = nlohmann::ordered_json;

// The order matters: the array form is read by these positions, and read_schedule_item takes the
// id from 0, the texts from 1 to 3 and the time from 4.
constexpr std::array<std::string_view, 5> kItemFields = {"id", "key", "title", "body", "at"};

std::string type_problem(const Json& value, std::string_view expected) {
  return "invalid type: " + std::string(json_kind(value)) + ", expected " + std::string(expected);
}

std::expected<std::int64_t, std::string> read_int64(const Json& value) {
  // Tested before the signed case because is_number_integer is also true for unsigned values, and
  // one above the signed maximum would turn negative when converted.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected("invalid value: integer `" + std::to_string(number) +
                             "`, expected a signed 64-bit integer");
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::unexpected(type_problem(value, "a signed 64-bit integer"));
}

std::expected<std::string, std::string> read_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::unexpected(type_problem(value, "a string"));
}

// The field as an argument refusal names it.
std::string field_problem(std::string_view field, const std::string& problem) {
  return "field `" + std::string(field) + "`: " + problem;
}

}  // namespace

std::expected<std::int32_t, std::string> read_int32(const Json& value) {
  constexpr std::string_view kExpected = "a signed 32-bit integer";
  // A number stored as floating point is refused even when whole, so 1.0 is not accepted as an id.
  if (!value.is_number_integer()) return std::unexpected(type_problem(value, kExpected));
  // Each kind is compared in its own 64-bit type before narrowing. 2147483647 fits; 2147483648 is
  // refused instead of wrapping to a negative id.
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                        : value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                              value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
  if (!fits)
    return std::unexpected("invalid value: integer `" + value.dump() + "`, expected " + std::string(kExpected));
  return static_cast<std::int32_t>(value.get<std::int64_t>());
}

std::expected<ScheduleItem, std::string> read_schedule_item(const Json& value) {
  // These pointers borrow from `value`, so nothing is copied until the fields have all been found.
  std::array<const Json*, kItemFields.size()> fields{};
  if (value.is_array()) {
    if (value.size() != kItemFields.size())
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected a five-element array");
    for (std::size_t index = 0; index < fields.size(); ++index) fields[index] = &value[index];
  } else if (value.is_object()) {
    // Only the known names are looked up, so additional members of the object are ignored.
    for (std::size_t index = 0; index < fields.size(); ++index) {
      const auto found = value.find(kItemFields[index]);
      if (found == value.end()) return std::unexpected("missing field `" + std::string(kItemFields[index]) + "`");
      fields[index] = &*found;
    }
  } else {
    return std::unexpected(type_problem(value, "a schedule item"));
  }

  ScheduleItem item;
  auto id = read_int32(*fields[0]);
  if (!id) return std::unexpected(field_problem("id", id.error()));
  item.id = *id;
  std::array<std::string*, 3> texts = {&item.key, &item.title, &item.body};
  // Text number `index` sits at field `index` + 1, after the id: index 0 is the key, 2 the body.
  for (std::size_t index = 0; index < texts.size(); ++index) {
    auto text = read_text(*fields[index + 1]);
    if (!text) return std::unexpected(field_problem(kItemFields[index + 1], text.error()));
    *texts[index] = std::move(*text);
  }
  auto at = read_int64(*fields[4]);
  if (!at) return std::unexpected(field_problem("at", at.error()));
  item.at = *at;
  return item;
}

// Shared by the command, which counts the raw list early, and by schedule_reminders, so both
// refuse with the same text.
VaultError too_many_items_error() {
  return VaultError(VaultErrorCode::unsupported,
                    "At most " + std::to_string(kMaxScheduleItems) + " reminders can be scheduled at once");
}

std::expected<std::vector<ScheduleItem>, VaultError> schedule_reminders(const std::vector<ScheduleItem>& items,
                                                                        std::int64_t now) {
  if (items.size() > kMaxScheduleItems) return std::unexpected(too_many_items_error());
  std::vector<ScheduleItem> kept;
  std::unordered_set<std::int32_t> seen;
  for (const auto& item : items) {
    // insert reports false for an id already seen. This runs before past items are dropped, so a
    // past item and a future one with the same id still refuse the list.
    if (item.id <= 0 || !seen.insert(item.id).second)
      return std::unexpected(VaultError(VaultErrorCode::unsupported, "Invalid or duplicate notification id"));
    // Counted in characters, not bytes, so a key with accented letters is not charged extra.
    const auto key_characters = utf8_character_count(item.key);
    if (key_characters < 1 || key_characters > kMaxKeyCharacters)
      return std::unexpected(VaultError(VaultErrorCode::unsupported, "Invalid notification key"));
    // Compared without adding to `now`, so no sum can overflow.
    if (item.at > now && item.at - now > kMaxScheduleAheadMs)
      return std::unexpected(VaultError(VaultErrorCode::unsupported, "A reminder is scheduled too far ahead"));
    // A past item is dropped without an error, but only after passing the checks above. One due
    // exactly at `now` is kept.
    if (item.at < now) continue;
    // The key is kept as given; only the title and body are cleaned and cut.
    kept.push_back(
        ScheduleItem{item.id, item.key, notification_title(item.title), notification_body(item.body), item.at});
  }
  return kept;
}

}  // namespace corvane::notify
