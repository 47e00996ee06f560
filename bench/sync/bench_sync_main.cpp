// The sync benchmark's driver: times one sync run of a vault folder against
// reading and hashing the same files with libsodium alone.
//
//   corvane_bench_sync <vault folder> <rounds>
//
// Prints one line per measurement, the median of the rounds in milliseconds:
//   reference <ms>   read and hash every file
//   first <ms>       the first run over an in-memory cloud (fresh state)
//   unchanged-memory <ms>  a run with a warm state that finds nothing to do
//   unchanged <ms>   the same warm run over the Drive client and the loopback
//                    Google fake (where the fake is built into the driver)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sodium.h>

#include "sync/memory_remote_store.hpp"
#ifdef CORVANE_BENCH_GOOGLE_FAKE
#include "support/google_fake.hpp"
#include "sync/drive.hpp"
#include "sync/oauth.hpp"
#endif
#include "sync/clock.hpp"
#include "sync/engine.hpp"
#include "vault/file_ops.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads and hashes every regular file below `folder`.
std::size_t read_and_hash(const std::filesystem::path& folder) {
  std::size_t count = 0;
  unsigned char digest[crypto_hash_sha256_BYTES];
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    ++count;
  }
  return count;
}

corvane::sync::SyncRunContext make_context(const std::filesystem::path& root, corvane::sync::RemoteStore& store) {
  corvane::sync::SyncRunContext context;
  context.vault_root = root;
  context.remote = &store;
  context.device_id = "d0123456789abcdef";
  context.device_name = "Bench";
  context.date_label = "2024-03-05 09.07";
  context.now_ms = 1'710'000'000'000;
  context.random = corvane::sync::system_random();
  return context;
}

corvane::sync::VaultSyncState fresh_state() {
  corvane::sync::VaultSyncState state;
  state.sync_vault_id = "v0123456789abcdef";
  state.name = "Bench";
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || sodium_init() < 0) {
    std::fprintf(stderr, "usage: corvane_bench_sync <vault folder> <rounds>\n");
    return 2;
  }
  const auto root = corvane::canonical_vault_dir(argv[1]);
  if (!root) {
    std::fprintf(stderr, "%s\n", root.error().message.c_str());
    return 1;
  }
  const int rounds = std::max(1, std::atoi(argv[2]));

  read_and_hash(*root);  // warm the page cache for both sides
  std::vector<double> reference, first, unchanged;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    read_and_hash(*root);
    reference.push_back(elapsed_ms(start));

    corvane::testing::MemoryRemoteStore store;
    corvane::sync::VaultSyncState state = fresh_state();
    corvane::sync::SyncOutcome outcome;
    const auto context = make_context(*root, store);
    start = Clock::now();
    auto result = corvane::sync::run_sync(context, state, outcome);
    first.push_back(elapsed_ms(start));
    if (!result) {
      std::fprintf(stderr, "the first run failed\n");
      return 1;
    }
    store.calls.clear();
    start = Clock::now();
    result = corvane::sync::run_sync(context, state, outcome);
    unchanged.push_back(elapsed_ms(start));
    if (!result || store.wrote()) {
      std::fprintf(stderr, "the unchanged run failed or wrote\n");
      return 1;
    }
  }
  std::printf("reference %.3f\nfirst %.3f\nunchanged-memory %.3f\n", median(reference), median(first),
              median(unchanged));

#ifdef CORVANE_BENCH_GOOGLE_FAKE
  // The warm run again, now through the real Drive client over HTTP to the fake.
  corvane::testing::GoogleFake fake;
  auto transport = std::make_shared<corvane::testing::GoogleFakeTransport>(fake.port());
  auto clock = corvane::sync::system_clock();
  auto tokens = std::make_shared<corvane::sync::TokenSource>(
      corvane::sync::OAuthClientConfig{fake.options().client_id, std::nullopt}, fake.issue_refresh_token(), transport,
      clock);
  corvane::sync::DriveClient drive(transport, tokens, clock, corvane::sync::system_random());
  corvane::sync::VaultSyncState state = fresh_state();
  corvane::sync::SyncOutcome outcome;
  const auto context = make_context(*root, drive);
  if (!corvane::sync::run_sync(context, state, outcome)) {
    std::fprintf(stderr, "the first run over the fake failed\n");
    return 1;
  }
  std::vector<double> over_fake;
  for (int round = 0; round < rounds; ++round) {
    const std::size_t requests = fake.requests().size();
    const auto start = Clock::now();
    const auto result = corvane::sync::run_sync(context, state, outcome);
    over_fake.push_back(elapsed_ms(start));
    const auto recorded = fake.requests();
    for (std::size_t i = requests; i < recorded.size(); ++i) {
      if (recorded[i].method != "GET") {
        std::fprintf(stderr, "the unchanged run over the fake wrote\n");
        return 1;
      }
    }
    if (!result) {
      std::fprintf(stderr, "the unchanged run over the fake failed\n");
      return 1;
    }
  }
  std::printf("unchanged %.3f\n", median(over_fake));
#endif
  return 0;
}
