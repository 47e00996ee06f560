#pragma once

#include <string_view>

namespace corvane::sync {

/// Which areas of the reserved folder a vault syncs.
struct ScopeOptions {
  bool config = true;
  bool themes = true;
  bool snippets = true;
  bool bookmarks = true;

  bool operator==(const ScopeOptions&) const = default;
};

}  // namespace corvane::sync
