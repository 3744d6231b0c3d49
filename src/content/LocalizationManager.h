#pragma once
// The interface texts of the current language: loaded from the resource "Letter_" + code,
// looked up by key, and announced to subscribed labels after every load.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace zivrel {

// The table resource of the stored language is missing (or not a flat object of strings).
class LocalizationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using LanguageChangedEventHandler = zv::Event<>;

class LocalizationManager : public zv::Component {
    ZV_COMPONENT(LocalizationManager)
  public:
    static LocalizationManager* instance;

    std::map<std::string, std::string> localizedText;
    bool isReady = false;
    std::string missingTextString = "Localized text not found";
    LanguageChangedEventHandler languageChanged;

    void OnCreate() override;
    void OnDestroy() override;

    // Loads the table of the stored language; throws LocalizationError when it is missing.
    void setLocalization();
    // A table resource's text as key -> text; throws LocalizationError naming the table when it
    // is not a flat JSON object of strings.
    static std::map<std::string, std::string> ParseTable(const std::string& text,
                                                         const std::string& tableName);
    std::string GetLocalizedValue(const std::string& key) const;
    // The text for key in the table of the language code, whichever table is loaded; nullopt
    // when that table or the key is missing.
    static std::optional<std::string> TextIn(const std::string& code, const std::string& key);
    bool GetIsReady() const { return isReady; }
    virtual void onLanguageChanged();

    int SubscribeLanguageChanged(std::function<void()> handler);
    void UnsubscribeLanguageChanged(int id);

    // setLocalization on the live service for a step that goes on without the table: a
    // missing table is logged. False then.
    static bool LoadTable();
};

}  // namespace zivrel
