#include "base/json.hpp"

#include <limits>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// Builds the document event by event, so a repeated key is seen before a map
// would merge it and nesting is bounded before it is built.
class StrictBuilder : public nlohmann::json_sax<JsonValue> {
 public:
  JsonValue root;
  // Stays empty until something is refused; the first text set is the one reported.
  std::string fault;

  bool null() override { return add(JsonValue(nullptr)); }
  bool boolean(bool value) override { return add(JsonValue(value)); }
  bool number_integer(number_integer_t value) override { return add(JsonValue(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(JsonValue(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(JsonValue(value)); }
  bool string(string_t& value) override { return add(JsonValue(std::move(value))); }
  bool binary(binary_t&) override { return refuse("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(JsonValue::object()); }
  bool start_array(std::size_t) override { return open(JsonValue::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // The parser reports a key only inside an object, so the innermost open container is one. The
  // name waits in pending_key_ until its value arrives.
  bool key(string_t& name) override {
    JsonValue& object = *stack_.back();
    if (object.contains(name)) return refuse("the key \"" + name + "\" occurs twice");
    pending_key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    if (fault.empty()) fault = error.what();
    return false;
  }

 private:
  // Answering false makes the parser stop, so nothing after the fault is built.
  bool refuse(std::string text) {
    if (fault.empty()) fault = std::move(text);
    return false;
  }

  // Places a finished value into the open container (or as the root) and
  // answers where it now lives.
  JsonValue* place(JsonValue value) {
    // No container is open only for the document's outermost value.
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    JsonValue& container = *stack_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    // emplace would keep the old value of a repeated key, but key() has already refused those.
    // Going to the underlying map gives the slot, whose address open() needs.
    auto [slot, inserted] =
        container.get_ref<JsonValue::object_t&>().emplace(std::move(pending_key_), std::move(value));
    return &slot->second;
  }

  bool add(JsonValue value) {
    place(std::move(value));
    return true;
  }

  // The container is placed while still empty and filled where it lies, so its own keys can reuse
  // pending_key_. With 32 containers open, a 33rd is refused, while plain values still fit in the
  // innermost.
  bool open(JsonValue container) {
    if (stack_.size() >= kMaxJsonDepth) return refuse("the document nests deeper than the limit");
    stack_.push_back(place(std::move(container)));
    return true;
  }

  // The finished container already sits in its parent; only the pointer to it goes.
  bool close() {
    stack_.pop_back();
    return true;
  }

  // Pointers into the document; stable because a container's elements are
  // only added to the innermost open container, never to one below it.
  std::vector<JsonValue*> stack_;
  std::string pending_key_;
};

// nlohmann throws on a string that is not valid UTF-8; here that becomes an error value.
std::expected<std::string, std::string> dump(const JsonRecord& value, int indent) {
  try {
    return value.dump(indent);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

// Static, so the reference handed out after a fault stays valid when the reader is gone.
const JsonValue& empty_object() {
  static const JsonValue value = JsonValue::object();
  return value;
}

const JsonValue& empty_array() {
  static const JsonValue value = JsonValue::array();
  return value;
}

}  // namespace

std::expected<JsonValue, std::string> parse_strict_json(std::string_view text) {
  StrictBuilder builder;
  bool accepted = false;
  try {
    // The last argument makes text after the document an error, so `{} x` is refused.
    accepted = JsonValue::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (!accepted) return std::unexpected(builder.fault.empty() ? std::string("not JSON") : builder.fault);
  // A member of a local is not moved by itself on return; without the move the whole tree would be
  // copied.
  return std::move(builder.root);
}

// A negative indent keeps everything on one line; 0 would still insert line breaks.
std::expected<std::string, std::string> write_compact_json(const JsonRecord& value) { return dump(value, -1); }

std::expected<std::string, std::string> write_indented_json(const JsonRecord& value) { return dump(value, 2); }

std::optional<std::uint64_t> json_unsigned(const JsonValue& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::optional<std::int64_t> json_signed(const JsonValue& value) {
  // Comes first because is_number_integer() is also true for unsigned values. 9223372036854775808,
  // one above the signed maximum, gives none here instead of wrapping to a negative number.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

JsonObjectReader::JsonObjectReader(const JsonValue& value, std::string_view what) : value_(value), what_(what) {
  if (!value_.is_object()) error_ = what_ + ": not an object";
}

// Records no fault and returns a null member as it is, unlike find.
const JsonValue* JsonObjectReader::member(std::string_view key) const {
  if (!value_.is_object()) return nullptr;
  auto found = value_.find(key);
  return found == value_.end() ? nullptr : &*found;
}

// Later faults are dropped, as they may only follow from the first.
void JsonObjectReader::fail(std::string_view key, std::string_view problem) {
  if (!error_) error_ = what_ + ": `" + std::string(key) + "` " + std::string(problem);
}

const JsonValue* JsonObjectReader::find(std::string_view key, bool required) {
  const JsonValue* found = member(key);
  if (found == nullptr) {
    if (required) fail(key, "is missing");
    return nullptr;
  }
  // A null optional member reads as absent; a null required one is of the wrong kind.
  return !required && found->is_null() ? nullptr : found;
}

// Compares the exact kind, which suits everything but numbers: a whole number is stored as signed
// or unsigned, so those go through find_unsigned and find_signed.
const JsonValue* JsonObjectReader::find_kind(std::string_view key, bool required, JsonValue::value_t kind,
                                             std::string_view problem) {
  const JsonValue* found = find(key, required);
  if (found == nullptr || found->type() == kind) return found;
  fail(key, problem);
  return nullptr;
}

// None can mean absent or faulty; only ok() tells the two apart.
std::optional<std::uint64_t> JsonObjectReader::find_unsigned(std::string_view key, bool required) {
  const JsonValue* found = find(key, required);
  if (found == nullptr) return std::nullopt;
  auto number = json_unsigned(*found);
  if (!number) fail(key, "is not an unsigned integer");
  return number;
}

std::optional<std::int64_t> JsonObjectReader::find_signed(std::string_view key, bool required) {
  const JsonValue* found = find(key, required);
  if (found == nullptr) return std::nullopt;
  auto number = json_signed(*found);
  if (!number) fail(key, "is not a 64-bit integer");
  return number;
}

// An empty string after a fault looks like a real one, so check ok() before relying on it; the
// same goes for the false and 0 of the next accessors.
std::string JsonObjectReader::required_string(std::string_view key) {
  const JsonValue* found = find_kind(key, true, JsonValue::value_t::string, "is not a string");
  return found != nullptr ? found->get<std::string>() : std::string();
}

bool JsonObjectReader::required_bool(std::string_view key) {
  const JsonValue* found = find_kind(key, true, JsonValue::value_t::boolean, "is not a boolean");
  return found != nullptr && found->get<bool>();
}

std::uint64_t JsonObjectReader::required_unsigned(std::string_view key) { return find_unsigned(key, true).value_or(0); }

std::int64_t JsonObjectReader::required_signed(std::string_view key) { return find_signed(key, true).value_or(0); }

// The reference points into the document read, or to the shared empty object after a fault, so a
// nested reader can be built on it either way.
const JsonValue& JsonObjectReader::required_object(std::string_view key) {
  const JsonValue* found = find_kind(key, true, JsonValue::value_t::object, "is not an object");
  return found != nullptr ? *found : empty_object();
}

const JsonValue& JsonObjectReader::required_array(std::string_view key) {
  const JsonValue* found = find_kind(key, true, JsonValue::value_t::array, "is not an array");
  return found != nullptr ? *found : empty_array();
}

// A fault reads as none too, so a wrong type must not be taken for an absent member without asking
// ok().
std::optional<std::string> JsonObjectReader::optional_string(std::string_view key) {
  const JsonValue* found = find_kind(key, false, JsonValue::value_t::string, "is not a string");
  if (found == nullptr) return std::nullopt;
  return found->get<std::string>();
}

std::optional<bool> JsonObjectReader::optional_bool(std::string_view key) {
  const JsonValue* found = find_kind(key, false, JsonValue::value_t::boolean, "is not a boolean");
  if (found == nullptr) return std::nullopt;
  return found->get<bool>();
}

std::optional<std::uint64_t> JsonObjectReader::optional_unsigned(std::string_view key) {
  return find_unsigned(key, false);
}

std::optional<std::int64_t> JsonObjectReader::optional_signed(std::string_view key) { return find_signed(key, false); }

// The pointer leads into the document and lives no longer than it does.
const JsonValue* JsonObjectReader::optional_object(std::string_view key) {
  return find_kind(key, false, JsonValue::value_t::object, "is not an object");
}

const JsonValue* JsonObjectReader::optional_array(std::string_view key) {
  return find_kind(key, false, JsonValue::value_t::array, "is not an array");
}

}  // namespace corvane
