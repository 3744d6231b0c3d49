#pragma once
// This process's memory as the kernel sees it, for the automation driver's stats and soak runs.
#include <cstddef>

namespace zv {

// Resident set size in bytes; 0 where the system does not tell (no /proc).
std::size_t ResidentBytes();

}  // namespace zv
