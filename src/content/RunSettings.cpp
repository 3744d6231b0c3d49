/*
 * Keeps one RunSettings for the process, built from the environment on first use and changed
 * through the reference Current returns.
 */
#include "content/RunSettings.h"

#include <cstdlib>

namespace zivrel {

RunSettings RunSettings::FromEnvironment() {
    RunSettings s;
    if (const char* env = std::getenv("ZIVREL_PACK_SERVER")) s.packServer = env;
    return s;
}

RunSettings& RunSettings::Current() {
    static RunSettings current = FromEnvironment();
    return current;
}

}  // namespace zivrel
