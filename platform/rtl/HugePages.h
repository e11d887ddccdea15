#pragma once
// Large room in huge pages, where the system offers them (Linux).

#include <cstdint>
#include <sys/mman.h>

namespace rtl {

// Room of several megabytes fills a page fault at a time; huge pages take 512 times fewer.
// Only the whole huge pages inside [begin, end) are marked, before anything touches them.
inline void AdviseHugePages(const void* begin, const void* end)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t hugePage = uintptr_t{2} << 20;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(hugePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)end;
#endif
}

} // namespace rtl
