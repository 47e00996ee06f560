#pragma once

#include <cstddef>

namespace corvane {

/// Buffers at least this large are worth the advice below.
inline constexpr std::size_t kHugePageAdviceFromBytes = 4 * 1024 * 1024;

/// Asks the kernel to back a large buffer that is about to be written with
/// huge pages where it allows them. Each first touch of a page is a fault,
/// and in a virtual machine a fault can cost tens of microseconds: filling a
/// fresh 20 MB buffer (a large vault's index cache read) a small page at a
/// time took a few hundred milliseconds. Only advice: smaller buffers, and
/// kernels that decline, are left as they are.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace corvane
