/*
 * Stores the registered component types by name and connects event listeners from scene data to
 * operations on components. ReadWiredListeners records the operation name and constant at once but
 * leaves the target to a deferred callback, because the node may not be found until later.
 * InvokeWired then looks the operation up by name at each call.
 */
#include "platform/core/Registry.h"

#include <mutex>

#include "platform/base/Log.h"

namespace zv {
namespace {

struct RegistryState {
    // The transparent comparison lets Find search with a string_view without building a string.
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types;
};

// Registrations run during static initialisation, in no fixed order between source files, so the
// map is created by whichever call comes first.
RegistryState& State() {
    static RegistryState s;
    return s;
}

}  // namespace

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

void Registry::Add(TypeInfo info) {
    auto& s = State();
    // Copied first because info is moved from in the next statement. Registering a name again
    // replaces the earlier entry.
    std::string name = info.name;
    s.types[name] = std::make_unique<TypeInfo>(std::move(info));
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto& s = State();
    auto it = s.types.find(name);
    return it == s.types.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> Registry::All() {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : State().types) out.push_back(t.get());
    return out;
}

void ThrowFieldType(const char* expected, const nlohmann::json& j) {
    // A list or object is named, never printed: it may be nested a hundred thousand deep.
    std::string got = j.is_array()    ? "a list of " + std::to_string(j.size())
                      : j.is_object() ? "an object"
                                      : j.dump();
    // A long string value is cut to 77 characters plus three dots, 80 in all.
    if (got.size() > 80) got = got.substr(0, 77) + "...";
    throw FieldError(std::string("expected ") + expected + ", got " + got);
}

static Value JsonToValue(const nlohmann::json& j) {
    if (j.is_boolean()) return Value(j.get<bool>());
    // Tested before is_number, which is also true for integers and would turn 3 into 3.0.
    if (j.is_number_integer()) return Value(j.get<int>());
    if (j.is_number()) return Value(j.get<double>());
    if (j.is_string()) return Value(j.get<std::string>());
    if (j.is_null()) return Value();
    throw FieldError("a listener argument must be a bool, number or string");
}

void ReadWiredListeners(std::vector<WiredListener>& out, const nlohmann::json& j,
                        LoadContext& ctx) {
    if (!j.is_array()) ThrowFieldType("a list of listeners", j);
    out.clear();
    // Sized once, up front: the callbacks below keep pointers to the elements, so the list must
    // not grow or move until they have run.
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        const auto& l = j[i];
        ctx.PushField("[" + std::to_string(i) + "]");
        if (!l.is_object() || !l.contains("target") || !l.contains("op") || !l["op"].is_string())
            ThrowFieldType("{\"target\": path, \"op\": name}", l);
        WiredListener* slot = &out[i];
        slot->operation = l["op"].get<std::string>();
        if (l.contains("arg")) slot->constant = JsonToValue(l["arg"]);
        std::string type = l.value("component", std::string());
        ctx.DeferNodeRef(l["target"], [slot, type](Node* n) {
            if (!n) throw FieldError("listener target not found");
            for (auto& c : n->Components()) {
                const TypeInfo* t = c->Type();
                // Without a component name, the first component on the node that has the operation
                // is taken.
                if (!t || (!type.empty() && type != t->name)) continue;
                if (t->FindOp(slot->operation)) {
                    slot->target = c.get();
                    return;
                }
            }
            throw FieldError("no component on \"" + n->Path() + "\" has the operation \"" +
                             slot->operation + "\"");
        });
        ctx.PopField();
    }
}

void InvokeWired(const WiredListener& listener, const Value& eventArg) {
    Component* c = listener.target.Get();
    // The target has been destroyed since it was wired, so the event passes it by.
    if (!c) return;
    const TypeInfo* t = c->Type();
    const OpInfo* op = t ? t->FindOp(listener.operation) : nullptr;
    if (!op) {
        Log::Warning("event listener: no operation \"" + listener.operation + "\"");
        return;
    }
    Value arg;
    // A constant from the scene data wins over the event's own argument; an operation without a
    // parameter gets an empty value.
    if (op->param != ParamKind::None)
        arg = listener.constant.IsNone() ? eventArg : listener.constant;
    op->call(*c, arg);
}

}  // namespace zv
