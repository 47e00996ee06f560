#pragma once

// A listing in the compact form a large vault's opening asks for. A recursive
// listing of a hundred thousand entries as JSON records is mostly the records'
// field names, and building those records one by one costs more than the
// listing itself; the compact form is one flat JSON array written straight
// from the entries, each entry five values in a row:
//   [path, kind (0 file, 1 folder), size, mtimeMs, ctimeMs, path, ...]
// The values are those of the records (times round-trip exactly).

#include <string>
#include <vector>

#include "vault/file_entry.hpp"

namespace corvane {

/// The entries in the compact form, in their order.
std::string packed_listing(const std::vector<FileEntry>& entries);

}  // namespace corvane
