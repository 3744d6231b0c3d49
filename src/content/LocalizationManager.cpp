/*
 * Holds the text table of the stored language and tells subscribers when it has been replaced. A
 * load runs from the stored code to the table resource, through ParseTable into the map, and ends
 * with the event that makes labels read their keys again. The language must therefore be stored
 * before setLocalization is called. One instance serves the whole program and outlives scene
 * loads; TextIn reads other tables without touching the loaded one.
 */
#include "content/LocalizationManager.h"

#include <nlohmann/json.hpp>

#include "content/Languages.h"
#include "platform/base/Log.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/core/Resources.h"

namespace zivrel {

LocalizationManager* LocalizationManager::instance = nullptr;

void LocalizationManager::OnCreate() {
    // The first instance stays. A later one, such as the copy in a scene loaded again, destroys
    // its own node and leaves the pointer alone.
    if (!instance) {
        instance = this;
    } else if (instance != this) {
        zv::Destroy(GetNode());
        return;
    }
    zv::KeepAcrossLoads(GetNode());
}

void LocalizationManager::OnDestroy() {
    // The test matters for a duplicate: its destruction must not clear the pointer to the instance
    // that stays.
    if (instance == this) instance = nullptr;
}

void LocalizationManager::setLocalization() {
    zv::Log::Info("Localization Method Called... ....... ");
    const std::string code = languages::Current("EN");
    zv::Log::Info("Load File ... : localizedText_" + code);
    auto text = zv::Resources::LoadText(languages::TableName(code));
    // Cleared before the checks, so after a failed load no text of the previous language remains
    // and each lookup gives missingTextString. isReady keeps its earlier value then, and no event
    // is sent.
    localizedText.clear();
    if (!text)
        throw LocalizationError("Localization Error!: " + code + " does not have a .txt resource!");
    auto table = ParseTable(*text, languages::TableName(code));
    localizedText = std::move(table);
    zv::Log::Info("Localization Set Or Reset ....... ");
    isReady = true;
    // Comes last because the handlers read the new map and isReady while the event runs.
    onLanguageChanged();
}

std::map<std::string, std::string> LocalizationManager::ParseTable(const std::string& text,
                                                                   const std::string& tableName) {
    std::map<std::string, std::string> table;
    try {
        const auto j = nlohmann::json::parse(text);
        // Thrown inside the try on purpose: the catch below turns it, like a parser error, into a
        // LocalizationError that names the table.
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!it->is_string()) throw std::runtime_error("\"" + it.key() + "\" is not a string");
            table[it.key()] = it->get<std::string>();
        }
    } catch (const std::exception& e) {
        throw LocalizationError("Localization Error!: " + tableName + ": " + e.what());
    }
    return table;
}

std::string LocalizationManager::GetLocalizedValue(const std::string& key) const {
    auto it = localizedText.find(key);
    return it == localizedText.end() ? missingTextString : it->second;
}

std::optional<std::string> LocalizationManager::TextIn(const std::string& code,
                                                       const std::string& key) {
    // Loads and parses the resource on each call, with no cache, so it suits single texts rather
    // than whole screens.
    auto text = zv::Resources::LoadText(languages::TableName(code));
    if (!text) return std::nullopt;
    try {
        auto table = ParseTable(*text, languages::TableName(code));
        if (auto it = table.find(key); it != table.end()) return it->second;
    } catch (const LocalizationError& e) {
        zv::Log::Warning(e.what());
    }
    return std::nullopt;
}

void LocalizationManager::onLanguageChanged() {
    if (languageChanged.ListenerCount() > 0) languageChanged.Invoke();
}

int LocalizationManager::SubscribeLanguageChanged(std::function<void()> handler) {
    return languageChanged.AddListener(std::move(handler));
}

void LocalizationManager::UnsubscribeLanguageChanged(int id) {
    languageChanged.RemoveListener(id);
}

bool LocalizationManager::LoadTable() {
    try {
        // With no live instance nothing is loaded, and the result is still true; false means only
        // that a load failed.
        if (instance) instance->setLocalization();
        return true;
    } catch (const LocalizationError& e) {
        zv::Log::Error(e.what());
        return false;
    }
}

ZV_REGISTER(LocalizationManager, ZV_FIELD(missingTextString) ZV_OP(setLocalization))

}  // namespace zivrel
