/*
 * Turns a pack manifest into JSON text and back, looks up its assets and clips by name, and
 * computes the checksum that its clip entries carry. Parse reads the clips before the assets, so
 * that each variant can be checked against the clip names already collected. One Reader serves all
 * nesting levels: it keeps the first error, and its ok flag ends the loops. A manifest is returned
 * only if that flag is still set at the end.
 */
#include "platform/archive/PackManifest.h"

#include <zlib.h>

#include <nlohmann/json.hpp>
#include <set>

namespace zv {

using nlohmann::json;

namespace {

// These spellings must stay the ones Parse compares against, or written manifests would no longer
// load.
const char* PickName(PickMode mode) {
    return mode == PickMode::InOrder ? "inOrder" : "random";
}

// Small checked accessors: every failure explains itself with the member's path.
struct Reader {
    // May be null; a failure is then recorded in ok alone.
    std::string* error;
    bool ok = true;

    // Only the first reason is stored, so follow-up failures cannot hide the cause.
    bool Fail(const std::string& why) {
        if (ok && error) *error = why;
        ok = false;
        return false;
    }
    // Returns a pointer into `obj`, valid while the parsed document lives, or null. A missing
    // optional member gives null without an error, but one that is present with the wrong type
    // still fails.
    const json* Member(const json& obj, const char* key, json::value_t type,
                       const std::string& where, bool required = true) {
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) Fail(where + ": missing \"" + key + "\"");
            return nullptr;
        }
        // A whole number such as 1 is accepted where a float is asked for, and a signed integer of
        // 0 or more where an unsigned one is.
        bool typeOk = it->type() == type ||
                      (type == json::value_t::number_float && it->is_number()) ||
                      (type == json::value_t::number_unsigned && it->is_number_integer() &&
                       it->get<std::int64_t>() >= 0);
        if (!typeOk) {
            Fail(where + ": \"" + key + "\" has the wrong type");
            return nullptr;
        }
        return &*it;
    }
    // Gives an empty string on failure, so callers tell a bad member from an empty one by ok.
    std::string String(const json& obj, const char* key, const std::string& where) {
        const json* v = Member(obj, key, json::value_t::string, where);
        return v ? v->get<std::string>() : std::string();
    }
    float Volume(const json& obj, const std::string& where) {
        const json* v = Member(obj, "volume", json::value_t::number_float, where, false);
        if (!v) return 1.0f;
        double d = v->get<double>();
        // Testing the negated range makes a NaN fail as well. The limits themselves pass: 4.0 is
        // accepted, 4.5 is not. The value is returned either way, and ok decides whether it
        // counts.
        if (!(d >= 0.0 && d <= 4.0)) Fail(where + ": volume out of range");
        return static_cast<float>(d);
    }
};

}  // namespace

// An empty range yields 0 and never touches `data`.
std::uint32_t PackCrc32(const void* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so long ranges go in
        // pieces of at most 1 GiB with the running crc carried over. A range of 2.5 GiB takes
        // three rounds.
        uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        crc = crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// The pointer leads into `assets` and is void once that vector changes. The search is linear and
// stops at the first match; Parse sees to it that names are unique.
const CatalogueDesc* PackManifest::FindAsset(const std::string& name) const {
    for (const auto& a : assets)
        if (a.name == name) return &a;
    return nullptr;
}

const PackClipEntry* PackManifest::FindClip(const std::string& name) const {
    for (const auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

// Writes the members that Parse reads, including the optional ones, so a reader needs no defaults.
// Nothing is validated here: a manifest built by hand with duplicate names is written as it stands
// and refused only by Parse.
std::string PackManifest::ToJson() const {
    json root;
    root["format"] = format;
    json jassets = json::array();
    for (const auto& a : assets) {
        json ja;
        ja["name"] = a.name;
        json jcats = json::array();
        for (const auto& c : a.categories) {
            json jc;
            jc["name"] = c.name;
            jc["volume"] = c.volume;
            json jitems = json::array();
            for (const auto& it : c.items) {
                json ji;
                ji["id"] = it.id;
                ji["volume"] = it.volume;
                ji["loop"] = it.loop;
                ji["pick"] = PickName(it.pick);
                json jv = json::array();
                for (const auto& v : it.variants)
                    jv.push_back({{"clip", v.clip}, {"volume", v.volume}});
                ji["variants"] = std::move(jv);
                jitems.push_back(std::move(ji));
            }
            jc["items"] = std::move(jitems);
            jcats.push_back(std::move(jc));
        }
        ja["categories"] = std::move(jcats);
        jassets.push_back(std::move(ja));
    }
    root["assets"] = std::move(jassets);
    json jclips = json::array();
    for (const auto& c : clips)
        jclips.push_back(
            {{"name", c.name}, {"entry", c.entry}, {"size", c.size}, {"crc32", c.crc32}});
    root["clips"] = std::move(jclips);
    // Indents by one space per level; dump throws if a string is not valid UTF-8.
    return root.dump(1);
}

std::optional<PackManifest> PackManifest::Parse(const std::string& text, std::string* error) {
    // With exceptions off, malformed text comes back as a discarded value, which the check below
    // turns into an error.
    json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    Reader r{error};
    if (root.is_discarded() || !root.is_object()) {
        r.Fail("manifest is not a JSON object");
        return std::nullopt;
    }
    PackManifest m;
    const json* fmt = r.Member(root, "format", json::value_t::number_unsigned, "manifest");
    if (!fmt) return std::nullopt;
    // Large values become 0 before the cast to int. Otherwise 4294967297 could wrap to 1 and pass
    // for a supported version.
    m.format = static_cast<int>(fmt->get<std::uint64_t>() > 1000 ? 0 : fmt->get<std::uint64_t>());
    if (m.format != kFormatVersion) {
        r.Fail("unsupported manifest format " + fmt->dump());
        return std::nullopt;
    }

    // Both members are looked up before either is tested; if both are missing, the error names
    // "clips".
    const json* jclips = r.Member(root, "clips", json::value_t::array, "manifest");
    const json* jassets = r.Member(root, "assets", json::value_t::array, "manifest");
    if (!jclips || !jassets) return std::nullopt;

    // Clip names and entry names are kept apart: a clip may be named like an entry, but no two
    // clips may share a name or a stored entry.
    std::set<std::string> clipNames, entryNames;
    for (std::size_t i = 0; i < jclips->size() && r.ok; ++i) {
        const json& jc = (*jclips)[i];
        std::string where = "clips[" + std::to_string(i) + "]";
        if (!jc.is_object()) {
            r.Fail(where + ": not an object");
            break;
        }
        PackClipEntry c;
        c.name = r.String(jc, "name", where);
        c.entry = r.String(jc, "entry", where);
        const json* size = r.Member(jc, "size", json::value_t::number_unsigned, where);
        const json* crc = r.Member(jc, "crc32", json::value_t::number_unsigned, where);
        // Has to come before the reads below, since `size` and `crc` are null when their member is
        // missing or mistyped.
        if (!r.ok) break;
        c.size = size->get<std::uint64_t>();
        std::uint64_t crcValue = crc->get<std::uint64_t>();
        // From here on a failure does not leave the loop body. The clip is still appended, the
        // loop condition then stops, and the whole manifest is dropped at the end.
        if (crcValue > 0xffffffffull) r.Fail(where + ": crc32 out of range");
        c.crc32 = static_cast<std::uint32_t>(crcValue);
        if (c.name.empty() || c.entry.empty()) r.Fail(where + ": empty name or entry");
        if (!clipNames.insert(c.name).second) r.Fail(where + ": duplicate clip \"" + c.name + "\"");
        if (!entryNames.insert(c.entry).second)
            r.Fail(where + ": entry \"" + c.entry + "\" used twice");
        // The manifest's own entry name is reserved, so a clip cannot point at it.
        if (c.entry == kEntryName) r.Fail(where + ": clip stored as the manifest");
        m.clips.push_back(std::move(c));
    }

    std::set<std::string> assetNames;
    for (std::size_t a = 0; a < jassets->size() && r.ok; ++a) {
        const json& ja = (*jassets)[a];
        std::string where = "assets[" + std::to_string(a) + "]";
        if (!ja.is_object()) {
            r.Fail(where + ": not an object");
            break;
        }
        CatalogueDesc desc;
        desc.name = r.String(ja, "name", where);
        if (r.ok && !assetNames.insert(desc.name).second)
            r.Fail(where + ": duplicate asset \"" + desc.name + "\"");
        const json* jcats = r.Member(ja, "categories", json::value_t::array, where);
        if (!r.ok) break;
        // Declared per asset, so an item id must be unique across all categories of one asset,
        // while two assets may use the same id.
        std::set<std::string> itemIds;
        for (std::size_t c = 0; c < jcats->size() && r.ok; ++c) {
            const json& jc = (*jcats)[c];
            std::string cw = where + ".categories[" + std::to_string(c) + "]";
            if (!jc.is_object()) {
                r.Fail(cw + ": not an object");
                break;
            }
            CategoryDesc cat;
            cat.name = r.String(jc, "name", cw);
            cat.volume = r.Volume(jc, cw);
            const json* jitems = r.Member(jc, "items", json::value_t::array, cw);
            if (!r.ok) break;
            for (std::size_t i = 0; i < jitems->size() && r.ok; ++i) {
                const json& ji = (*jitems)[i];
                std::string iw = cw + ".items[" + std::to_string(i) + "]";
                if (!ji.is_object()) {
                    r.Fail(iw + ": not an object");
                    break;
                }
                ItemDesc item;
                item.id = r.String(ji, "id", iw);
                item.volume = r.Volume(ji, iw);
                // When the member is absent, the default of ItemDesc stays in force.
                if (const json* loop = r.Member(ji, "loop", json::value_t::boolean, iw, false))
                    item.loop = loop->get<bool>();
                // Only "inOrder" assigns a mode; "random" and a missing member both leave the
                // default of ItemDesc.
                if (const json* pick = r.Member(ji, "pick", json::value_t::string, iw, false)) {
                    std::string p = pick->get<std::string>();
                    if (p == "inOrder")
                        item.pick = PickMode::InOrder;
                    else if (p != "random")
                        r.Fail(iw + ": unknown pick mode \"" + p + "\"");
                }
                if (r.ok && !itemIds.insert(item.id).second)
                    r.Fail(iw + ": duplicate item \"" + item.id + "\"");
                const json* jvars = r.Member(ji, "variants", json::value_t::array, iw);
                if (!r.ok) break;
                for (std::size_t v = 0; v < jvars->size() && r.ok; ++v) {
                    const json& jv = (*jvars)[v];
                    // Each level extends the path of its parent, so an error reads like:
                    // assets[0].categories[2].items[1].variants[0]: missing "clip".
                    std::string vw = iw + ".variants[" + std::to_string(v) + "]";
                    if (!jv.is_object()) {
                        r.Fail(vw + ": not an object");
                        break;
                    }
                    VariantDesc var;
                    var.clip = r.String(jv, "clip", vw);
                    var.volume = r.Volume(jv, vw);
                    // The clip loop has finished by now, so clipNames is complete and the order of
                    // clips in the text does not matter.
                    if (r.ok && !clipNames.count(var.clip))
                        r.Fail(vw + ": clip \"" + var.clip + "\" is not in the pack");
                    item.variants.push_back(std::move(var));
                }
                cat.items.push_back(std::move(item));
            }
            desc.categories.push_back(std::move(cat));
        }
        m.assets.push_back(std::move(desc));
    }
    // Failures inside the loops merely end them, so this is where a half-filled manifest is thrown
    // away.
    if (!r.ok) return std::nullopt;
    return m;
}

}  // namespace zv
