// The subtitle script: parsing, and looking a line up by its key in any letter case.
#include "content/Subtitles.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Setup();
    std::string error;
    auto lines = zivrel::SubTitleManager::ParseScript(fuzz::Text(data, size), &error);
    for (const auto& [key, shown] : lines) {
        std::string upper = key;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        (void)lines.count(upper);
    }
    return 0;
}
