/*
 * Converts the recent-vaults list between JSON text and entries. Parsing is strict and all or
 * nothing: a handler returning false stops the parser, and the whole list is refused. Each entry
 * needs its four known keys exactly once with the right type, while unknown keys are skipped with
 * everything nested under them. The reader tracks its place through a depth, the current key and a
 * skip counter, so it serves for one parse only.
 */
#include "config/recent_vaults_file.hpp"

#include <bitset>

#include <nlohmann/json.hpp>

namespace corvane {

namespace {

using Json = nlohmann::ordered_json;

// Reads the list event by event, so that a repeated key or a number written
// with a fraction is seen before a document model would merge or convert it.
class RecentListReader : public nlohmann::json_sax<Json> {
 public:
  std::vector<RecentVault> entries;

  bool null() override { return other_value(); }
  bool boolean(bool) override { return other_value(); }
  bool number_integer(number_integer_t) override { return other_value(); }
  // The only number form accepted for the time. A negative number arrives as number_integer, and
  // 5.0 or a value too large for 64 bits as number_float; both are refused there.
  bool number_unsigned(number_unsigned_t value) override {
    if (skipping()) return true;
    if (depth_ != 2 || field_ != Field::last_opened) return false;
    current_.last_opened_ms = value;
    return true;
  }
  bool number_float(number_float_t, const string_t&) override { return other_value(); }
  bool binary(binary_t&) override { return other_value(); }
  bool string(string_t& value) override {
    if (skipping()) return true;
    if (depth_ != 2) return false;
    switch (field_) {
      case Field::id:
        current_.id = value;
        return true;
      case Field::name:
        current_.name = value;
        return true;
      case Field::path:
        current_.path = value;
        return true;
      case Field::last_opened:
        return false;
      case Field::unknown:
        return true;
    }
    return false;
  }
  bool start_object(std::size_t) override {
    // A container under an unknown key starts the skipping, and each one nested in it adds one.
    // For {"x": {"y": []}} the counter goes 1, 2, 1, 0, and normal reading resumes.
    if (skipping() || (depth_ == 2 && field_ == Field::unknown)) {
      ++skip_depth_;
      return true;
    }
    if (depth_ != 1) return false;
    depth_ = 2;
    current_ = {};
    seen_.reset();
    return true;
  }
  bool key(string_t& key) override {
    if (skipping()) return true;
    field_ = Field::unknown;
    if (key == "id") field_ = Field::id;
    if (key == "name") field_ = Field::name;
    if (key == "path") field_ = Field::path;
    if (key == "lastOpenedMs") field_ = Field::last_opened;
    if (field_ == Field::unknown) return true;
    // The first four Field values are 0 to 3 and serve as bit numbers in seen_. `unknown` would be
    // out of range, so it has to return before this point.
    const auto bit = static_cast<std::size_t>(field_);
    if (seen_.test(bit)) return false;
    seen_.set(bit);
    return true;
  }
  bool end_object() override {
    if (skipping()) {
      --skip_depth_;
      return true;
    }
    // Refuses an entry that lacks any of the four keys; extra keys do not matter.
    if (!seen_.all()) return false;
    entries.push_back(std::move(current_));
    depth_ = 1;
    return true;
  }
  bool start_array(std::size_t) override {
    if (skipping() || (depth_ == 2 && field_ == Field::unknown)) {
      ++skip_depth_;
      return true;
    }
    // Only the outermost array is the list, so an array in place of an entry or under a known key
    // is refused.
    if (depth_ != 0) return false;
    depth_ = 1;
    return true;
  }
  bool end_array() override {
    if (skipping()) {
      --skip_depth_;
      return true;
    }
    depth_ = 0;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // seen_ is indexed by these values: a new known key goes before `unknown`, and the bitset must
  // grow with it.
  enum class Field : std::size_t { id, name, path, last_opened, unknown };

  bool skipping() const { return skip_depth_ > 0; }
  // A scalar is fine under a key this reader does not know, and nowhere else.
  bool other_value() const { return skipping() || (depth_ == 2 && field_ == Field::unknown); }

  int depth_ = 0;  // 0 outside, 1 in the list, 2 in an entry
  int skip_depth_ = 0;
  Field field_ = Field::unknown;
  std::bitset<4> seen_;
  RecentVault current_;
};

}  // namespace

// An empty optional means refused text, which callers can tell from "[]", an accepted list without
// entries.
std::optional<std::vector<RecentVault>> parse_recent_vaults(std::string_view text) {
  RecentListReader reader;
  bool accepted = false;
  try {
    // The last argument is strict mode, which refuses anything but whitespace after the list.
    accepted = Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, true);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  // Entries read before the refusal are dropped with the reader.
  if (!accepted) return std::nullopt;
  return std::move(reader.entries);
}

// Writes exactly the four keys the reader demands, in this order, since ordered_json keeps
// insertion order. dump throws if a string is not valid UTF-8.
std::string serialize_recent_vaults(const std::vector<RecentVault>& list) {
  Json array = Json::array();
  for (const auto& entry : list) {
    array.push_back(
        Json{{"id", entry.id}, {"name", entry.name}, {"path", entry.path}, {"lastOpenedMs", entry.last_opened_ms}});
  }
  return array.dump(2);
}

}  // namespace corvane
