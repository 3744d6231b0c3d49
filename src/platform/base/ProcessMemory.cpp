/*
 * Multiplies the resident page count, the second field of /proc/self/statm, by the page size,
 * taking 4096 when sysconf reports no size.
 */
#include "platform/base/ProcessMemory.h"

#include <unistd.h>

#include <cstdio>

namespace zv {

std::size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const int got = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (got != 2) return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(page > 0 ? page : 4096);
}

}  // namespace zv
