#pragma once

// The texts a notification carries: cleaned of control characters and cut to
// the limits the notification commands allow, never inside a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::notify {

/// The longest title and body of a notification, in characters.
inline constexpr std::size_t kTitleLimit = 120;
inline constexpr std::size_t kBodyLimit = 300;

/// The title shown when the page's title is empty after cleaning.
inline constexpr std::string_view kFallbackTitle = "Reminder";

/// Tab, line feed and carriage return become spaces; every other control
/// character (U+0000–U+001F, U+007F–U+009F) is removed; the text is trimmed;
/// a text longer than `limit` characters keeps its first `limit` − 1
/// characters, loses trailing white space and ends in "…". Bytes that are not
/// UTF-8 become U+FFFD first, so the result is always valid UTF-8.
std::string truncate_text(std::string_view text, std::size_t limit);

/// The cleaned title: `truncate_text` to 120 characters, "Reminder" when empty.
std::string notification_title(std::string_view text);

/// The cleaned body: `truncate_text` to 300 characters.
std::string notification_body(std::string_view text);

/// `text` with "&", "<" and ">" written as entities, for notification servers
/// that read the body as markup: a note's "<b>" or "Q&A" is then shown as
/// typed, never interpreted or dropped.
std::string escape_body_markup(std::string_view text);

}  // namespace corvane::notify
