// Loaded ahead of the system libraries into the processes WebKit starts for the window (the shell puts it
// in LD_PRELOAD; see preload_page_mappings in gtk_shell.cpp).
//
// JavaScriptCore's allocator marks every span of pages it hands back to the kernel "leave out of core
// dumps" (MADV_DONTDUMP) and clears the mark when it takes the span again (MADV_DODUMP). The mark is a
// flag of the kernel's mapping, so each such span becomes a mapping of its own: a page holding a large
// vault ends up with thousands of 4-48 KiB mappings lying edge to edge. WebKit's memory check reads the
// whole of /proc/self/smaps on the page's thread every half minute, and its cost grows with the mappings:
// a frame of over 100 ms. Here those marks are left unmade, so the spans stay in their neighbours'
// mappings. The pages are given back all the same (MADV_DONTNEED is untouched); the one difference is
// that a core dump would hold the given-back spans as the zero pages they are.
//
// Only the allocator's own calls are left out: calls from other libraries (a secure heap keeping secrets
// out of core dumps, say) and whole reservations of a gigabyte or more keep their marks.

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

/** The library whose allocator's marks are left out. */
constexpr const char* kAllocatorLibrary = "libjavascriptcoregtk-";

/** Calls this large are the allocator reserving address space, marked once; they keep their marks. */
constexpr size_t kReservationBytes = size_t{1} << 30;

/** The allocator library's code, [start, end); both 0 until the library is found. */
std::atomic<uintptr_t> code_start{0};
std::atomic<uintptr_t> code_end{0};

int find_allocator_code(dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, kAllocatorLibrary) == nullptr) return 0;
  for (int index = 0; index < info->dlpi_phnum; index++) {
    const auto& segment = info->dlpi_phdr[index];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    code_end.store(start + segment.p_memsz, std::memory_order_relaxed);
    code_start.store(start, std::memory_order_release);
    return 1;
  }
  return 0;
}

bool from_allocator(uintptr_t caller) {
  // The library is looked for until it is loaded; a process without it keeps every mark.
  if (code_start.load(std::memory_order_acquire) == 0) dl_iterate_phdr(find_allocator_code, nullptr);
  const uintptr_t start = code_start.load(std::memory_order_acquire);
  return start != 0 && caller >= start && caller < code_end.load(std::memory_order_relaxed);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int madvise(void* address, size_t length, int advice) {
  if ((advice == MADV_DONTDUMP || advice == MADV_DODUMP) && length < kReservationBytes &&
      from_allocator(reinterpret_cast<uintptr_t>(__builtin_return_address(0)))) {
    return 0;
  }
  return static_cast<int>(syscall(SYS_madvise, address, length, advice));
}
