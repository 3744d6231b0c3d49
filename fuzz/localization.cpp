// An interface-text table (Letter_XX): parsing, then every text shaped as a right-to-left
// label would show it, plain and wrapped.
#include "FuzzSupport.h"
#include "content/LocalizationManager.h"
#include "platform/text/ArabicShaper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Setup();
    std::map<std::string, std::string> table;
    try {
        table = zivrel::LocalizationManager::ParseTable(fuzz::Text(data, size), "Letter_XX");
    } catch (const zivrel::LocalizationError&) {
        return 0;
    }
    zv::ShapeOptions options;
    options.easternDigits = size % 2 == 0;
    options.keepDiacritics = size % 3 != 0;
    for (const auto& [key, text] : table) {
        (void)zv::ShapeArabic(text, options);
        (void)zv::ShapeArabicLines(text, options, 120.0f,
                                   [](char32_t c) { return c == ' ' ? 4.0f : 9.0f; });
    }
    return 0;
}
