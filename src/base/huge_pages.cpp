#include "base/huge_pages.hpp"

#include <cstdint>

#include <sys/mman.h>

namespace corvane {

namespace {

constexpr std::uintptr_t kHugePageBytes = 2 * 1024 * 1024;

}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
  if (size < kHugePageAdviceFromBytes) return;
  // Only whole huge pages inside the buffer: the advice covers the range it names.
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePageBytes - 1);
  if (end <= first) return;
  // Declined advice changes nothing but the speed.
  (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace corvane
