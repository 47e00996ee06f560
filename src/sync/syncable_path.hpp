#pragma once

// Which vault paths take part in sync at all.

#include <string_view>

#include "sync/scope_options.hpp"

namespace corvane::sync {

/// Whether `path` takes part in sync under `scope`: a valid vault path, no
/// segment a temporary file of an atomic write, in the reserved folder only
/// the areas the scope names, and elsewhere no hidden or skipped top-level
/// folder.
bool is_syncable_path(std::string_view path, const ScopeOptions& scope);

}  // namespace corvane::sync
