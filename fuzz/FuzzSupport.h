#pragma once
// What every fuzz target shares: a quiet log, private folders so nothing the app writes lands
// in the real config or data folders, and no way out to the network or the desktop.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once per process; safe to call on every input.
void Setup();

// The private folder of this process (config, data and pictures live under it).
const std::string& Scratch();

inline std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
