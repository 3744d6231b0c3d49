#pragma once
// What the command line sets for one run of the app: where the packs come from, the settings
// panel's connection test and what "print the cards" opens. main() builds one from the flags and
// hands it over before the first scene; a test sets what it needs and puts the defaults back.
// An empty string leaves the scene data's own value.
#include <string>

namespace zivrel {

struct RunSettings {
    std::string packServer;         // a server: base + "/en_audio.0" (--pack-server)
    std::string connectionTestUrl;  // --connection-test-url
    std::string markerLink;         // --marker-link

    // The defaults: $ZIVREL_PACK_SERVER as the pack server, nothing else.
    static RunSettings FromEnvironment();
    // The settings of this run, the defaults until a run hands over its own.
    static RunSettings& Current();
};

}  // namespace zivrel
