// The preferences file: loading its text, then the app's own keys read with their types and
// written back as the next save would write them.
#include "platform/core/Prefs.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Setup();
    zv::Prefs::LoadText(fuzz::Text(data, size));
    (void)zv::Prefs::GetString("CurrentLanguage", "EN");
    (void)zv::Prefs::GetInt("IsSubtitleOn", 0);
    (void)zv::Prefs::GetInt("isLanguage", 0);
    (void)zv::Prefs::GetFloat("Volume", 1.0f);
    (void)zv::Prefs::HasKey("CurrentLanguage");
    (void)zv::Prefs::AllAsJson();
    zv::Prefs::SetInt("IsSubtitleOn", 1);
    (void)zv::Prefs::AllAsJson();
    return 0;
}
