/*
 * Gives the tracker tests the deck's path, a card database loaded on first use and kept for the
 * process, and empty scratch directories.
 */
#pragma once
// Shared fixture data: the built deck, loaded once per test executable.
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/tracker/CardDatabase.h"

namespace zv::test {

inline const std::string& DeckDir() {
    static const std::string dir = ZV_TEST_DECK_DIR;
    return dir;
}

inline const CardDatabase& Deck() {
    static const CardDatabase db = [] {
        CardDatabase d;
        d.Load(DeckDir() + "/deck.db");
        return d;
    }();
    return db;
}

inline std::string TempDir(const std::string& name) {
    auto p = std::filesystem::temp_directory_path() /
             ("zv_tracker_" + name + "_" + std::to_string(::getpid()));
    // Emptied first, so a second call with the same name in one process wipes what the first one
    // left.
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

}  // namespace zv::test
