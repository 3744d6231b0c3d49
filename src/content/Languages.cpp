#include "content/Languages.h"

#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/text/ArabicShaper.h"

namespace zivrel {

ZV_RECORD(Language, ZV_FIELD(_Language) ZV_FIELD(text))

namespace languages {

std::optional<std::string> CodeOf(int index) {
    if (index < 0 || index >= static_cast<int>(kCodes.size())) return std::nullopt;
    return std::string(kCodes[static_cast<std::size_t>(index)]);
}

std::optional<int> IndexOf(const std::string& code) {
    for (std::size_t i = 0; i < kCodes.size(); ++i)
        if (code == kCodes[i]) return static_cast<int>(i);
    return std::nullopt;
}

bool IsRightToLeft(const std::string& code) {
    return code == "HB" || code == "AR";
}
bool HasSubtitles(const std::string& code) {
    return code == "EN" || code == "HB" || code == "RU";
}

std::string Current(const std::string& fallback) {
    return zv::Prefs::GetString("CurrentLanguage", fallback);
}

std::string TableName(const std::string& code) {
    return "Letter_" + code;
}

std::string PackPath(const std::string& code) {
    return zv::Paths::DataDir() + "/SoundAssets/" + zv::ToLower(code) + "_audio.0";
}

std::string CatalogueAsset(const std::string& code) {
    return code + "_AudioController";
}
std::string CatalogueObjectName(const std::string& code) {
    return CatalogueAsset(code) + "(Clone)";
}

std::string ShapedArabicCaption() {
    zv::ShapeOptions o;
    o.keepDiacritics = true;
    o.easternDigits = true;
    return zv::ShapeArabic("عربى", o);
}

}  // namespace languages
}  // namespace zivrel
