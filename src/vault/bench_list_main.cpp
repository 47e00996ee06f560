// Lists a folder recursively the way the vault listing command does and writes
// one line per entry ("<path> <size> <mtimeMs>"), for bench/native-list.

#include <cstdio>
#include <string>

#include "vault/file_ops.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane_bench_list <folder>\n");
    return 2;
  }
  auto root = corvane::canonical_vault_dir(argv[1]);
  if (!root) {
    std::fprintf(stderr, "%s\n", root.error().diagnostic_text().c_str());
    return 1;
  }
  auto entries = corvane::list_dir(*root, "", true);
  if (!entries) {
    std::fprintf(stderr, "%s\n", entries.error().diagnostic_text().c_str());
    return 1;
  }
  std::string out;
  out.reserve(entries->size() * 48);
  char number[64];
  for (const auto& entry : *entries) {
    out += entry.path;
    std::snprintf(number, sizeof number, " %llu %.3f\n", static_cast<unsigned long long>(entry.size), entry.mtime_ms);
    out += number;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
