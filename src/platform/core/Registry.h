/*
 * Turns members and methods into tables of type-erased functions that read scene data, repoint
 * references after a copy and call methods by name. The macros run a builder during static
 * initialisation: components go into the Registry by name, records into a static list per C++
 * type. ReadField chooses the conversion at compile time and works down through lists and records,
 * while RemapField walks the same shapes after a copy. References are only queued during reading,
 * with raw pointers to their destination, so an object being filled must stay at its address until
 * they are resolved.
 */
#pragma once
// The component registry. Each component type declares, once and next to its class, its
// scene-data fields and its operations callable by name:
//
//   ZV_REGISTER(WN_Manager,
//       ZV_FIELD(btnQuestion) ZV_FIELD(_ARCamera)
//       ZV_OP(BtnQuestion) ZV_OP(OnTrackingFound) ZV_OP(ChangeCameraRotation))
//
// Operations may take no argument or one (bool, int, float, double, string, enum); an
// operation returning zv::Sequence is started as a timed sequence under its name.
// Plain data records used in fields are declared the same way with ZV_RECORD.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/LoadContext.h"
#include "platform/core/Node.h"
#include "platform/core/Sequence.h"
#include "platform/core/Value.h"

namespace zv {

// Maps objects of a copied subtree to their copies, so references inside a template copy
// point into the copy.
struct RefRemap {
    std::unordered_map<const Object*, Object*> map;
    // An object outside the copied subtree is returned unchanged, so a copy goes on sharing its
    // outside references.
    Object* Map(Object* o) const {
        auto it = map.find(o);
        return it == map.end() ? o : it->second;
    }
};

// obj is cast straight back to the registered class, so pass the address of that class's object
// itself. A pointer to one of its bases may have another address, and void* hides the difference.
struct FieldInfo {
    std::string name;
    std::function<void(void* obj, const nlohmann::json&, LoadContext&)> read;
    std::function<void(void* obj, const RefRemap&)> remap;
};

// Double parameters count as Float, enums as Int, and whatever fits no other kind as String.
enum class ParamKind { None, Bool, Int, Float, String };

struct OpInfo {
    std::string name;
    ParamKind param = ParamKind::None;
    bool sequence = false;
    // The component must really be of the type that lists this operation, because the wrapper
    // casts it without a check. InvokeWired ensures this by taking the operation from the
    // component's own Type().
    std::function<Value(Component&, const Value&)> call;
};

class TypeInfo {
  public:
    std::string name;
    // Left empty for abstract types, so test it before calling.
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;

    const FieldInfo* FindField(std::string_view n) const;
    const OpInfo* FindOp(std::string_view n) const;
};

class Registry {
  public:
    static void Add(TypeInfo info);
    static const TypeInfo* Find(std::string_view name);
    static std::vector<const TypeInfo*> All();
};

// Records (plain data classes used in fields): their field lists by C++ type.
template <class T>
struct RecordFields {
    static std::vector<FieldInfo>& List() {
        static std::vector<FieldInfo> list;
        return list;
    }
    // Kept apart from the list so that a record declared with no fields still differs from a type
    // never declared, which ReadField refuses.
    static bool& Registered() {
        static bool registered = false;
        return registered;
    }
};

// Names for enums read from scene data as strings (numbers always work).
template <class E>
struct EnumNames {
    static std::vector<std::pair<std::string, int>>& List() {
        static std::vector<std::pair<std::string, int>> list;
        return list;
    }
};

// Extension point for types of other modules (textures, meshes...): specialise with
// static void Read(T&, const json&, LoadContext&) and static void Remap(T&, const RefRemap&).
template <class T>
struct FieldCodec;

// True when a visible FieldCodec specialisation has a single, non-overloaded Read. The
// specialisation must come before the first use for its type, as the answer is then settled.
template <class T, class = void>
struct HasFieldCodec : std::false_type {};
template <class T>
struct HasFieldCodec<T, std::void_t<decltype(FieldCodec<T>::Read)>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsEvent : std::false_type {};
template <class... A>
struct IsEvent<Event<A...>> : std::true_type {};

// Marked noreturn, so the readers can call it as the last branch of a check and go on as if the
// value were valid.
[[noreturn]] void ThrowFieldType(const char* expected, const nlohmann::json& j);
void ReadWiredListeners(std::vector<WiredListener>& out, const nlohmann::json& j, LoadContext& ctx);

template <class T>
void ReadField(T& out, const nlohmann::json& j, LoadContext& ctx);

// Fields missing from the data keep the value they already have, so a class's initialisers act as
// its defaults. Fields are read in the order they were declared, not in the order of the data.
template <class T>
void ReadRecord(T& out, const nlohmann::json& j, LoadContext& ctx) {
    if (!j.is_object()) ThrowFieldType("an object", j);
    for (auto& f : RecordFields<T>::List()) {
        auto it = j.find(f.name);
        if (it == j.end()) continue;
        ctx.PushField(f.name);
        f.read(&out, *it, ctx);
        ctx.PopField();
    }
    // A second pass over the data's own keys turns a misspelt field name into an error, where the
    // loop above would simply pass it by.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (auto& f : RecordFields<T>::List()) known = known || f.name == it.key();
        if (!known) throw FieldError("unknown field \"" + it.key() + "\"");
    }
}

template <class T>
void ReadField(T& out, const nlohmann::json& j, LoadContext& ctx) {
    using nlohmann::json;
    // The order of these branches matters: bool is also an integral type and must be caught first.
    // Lists, references and events come before codecs, so a codec is not consulted for those, and
    // a declared record is the last resort.
    if constexpr (std::is_same_v<T, bool>) {
        if (j.is_boolean())
            out = j.get<bool>();
        else if (j.is_number_integer())
            out = j.get<int>() != 0;
        else
            ThrowFieldType("a bool", j);
    } else if constexpr (std::is_enum_v<T>) {
        if (j.is_number_integer()) {
            // A number is taken as it stands, without a check against the registered names.
            out = static_cast<T>(j.get<int>());
        } else if (j.is_string()) {
            for (auto& [n, v] : EnumNames<T>::List())
                if (n == j.get<std::string>()) {
                    out = static_cast<T>(v);
                    return;
                }
            throw FieldError("unknown value \"" + j.get<std::string>() + "\"");
        } else {
            ThrowFieldType("an enum name or number", j);
        }
    } else if constexpr (std::is_integral_v<T>) {
        // 3.0 is a float to the JSON parser and is refused here, even though its value is whole.
        if (!j.is_number_integer()) ThrowFieldType("an integer", j);
        out = j.get<T>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) ThrowFieldType("a number", j);
        out = j.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) ThrowFieldType("a string", j);
        out = j.get<std::string>();
    } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> ||
                         std::is_same_v<T, glm::vec4>) {
        constexpr int n = T::length();
        if constexpr (n == 4) {
            if (j.is_string()) {  // "#rrggbb" or "#rrggbbaa"
                const std::string s = j.get<std::string>();
                // Length and digits are checked first, so stoi below cannot fail. With seven
                // characters there is no alpha, and the colour is opaque.
                if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
                    s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
                    ThrowFieldType("a colour", j);
                auto hex = [&](std::size_t i) {
                    return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f;
                };
                // Example: "#ff8000" gives ff = 255/255 = 1.0, 80 = 128/255 = about 0.502, 00 =
                // 0.0 and alpha 1.0.
                out = T(hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f);
                return;
            }
        }
        // The length must match exactly: a vec3 accepts neither two numbers nor four.
        if (!j.is_array() || static_cast<int>(j.size()) != n) ThrowFieldType("a vector", j);
        for (int i = 0; i < n; ++i) {
            if (!j[static_cast<std::size_t>(i)].is_number()) ThrowFieldType("a vector", j);
            out[i] = j[static_cast<std::size_t>(i)].template get<float>();
        }
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) ThrowFieldType("a list", j);
        // The data replaces a default list; it does not add to it.
        out.clear();
        out.resize(j.size());  // elements stay put while references are pending
        for (std::size_t i = 0; i < j.size(); ++i) {
            // The index becomes part of the field path, so the third element is pushed as "[2]".
            ctx.PushField("[" + std::to_string(i) + "]");
            ReadField(out[i], j[i], ctx);
            ctx.PopField();
        }
    } else if constexpr (IsRef<T>::value) {
        using Target = typename IsRef<T>::Target;
        // Points into the object being filled and is written through after this function has
        // returned.
        T* slot = &out;
        if constexpr (std::is_same_v<Target, Node>) {
            ctx.DeferNodeRef(j, [slot](Node* n) { *slot = n; });
        } else {
            ctx.DeferComponentRef(j, [slot](Node* n, const std::string& type) {
                if (!n) {
                    *slot = nullptr;
                    return;
                }
                Target* found = nullptr;
                // The cast accepts derived classes, so a field may be typed as a common base. A
                // type name in the reference narrows the choice to that exact name; otherwise the
                // first match in component order wins.
                for (auto& c : n->Components()) {
                    auto* t = dynamic_cast<Target*>(c.get());
                    if (t && (type.empty() || type == c->TypeName())) {
                        found = t;
                        break;
                    }
                }
                if (!found) throw FieldError("node \"" + n->Path() + "\" has no such component");
                *slot = found;
            });
        }
    } else if constexpr (IsEvent<T>::value) {
        // Only the listeners from scene data are replaced; this branch touches nothing else in the
        // event.
        ReadWiredListeners(out.wired, j, ctx);
    } else if constexpr (HasFieldCodec<T>::value) {
        FieldCodec<T>::Read(out, j, ctx);
    } else {
        if (!RecordFields<T>::Registered()) throw FieldError("type has no scene-data declaration");
        ReadRecord(out, j, ctx);
    }
}

// Meant for a fresh copy whose references still point at the originals. Types that hold no
// references, such as numbers, enums, strings and vectors, fall through without any work.
template <class T>
void RemapField(T& v, const RefRemap& r) {
    if constexpr (IsVector<T>::value) {
        // Lists of plain numbers or strings cannot hold references, so their elements are not
        // visited.
        if constexpr (!std::is_arithmetic_v<typename T::value_type> &&
                      !std::is_same_v<typename T::value_type, std::string>)
            for (auto& e : v) RemapField(e, r);
    } else if constexpr (IsRef<T>::value) {
        // The cast is unchecked and relies on the map pairing each object with a copy of the same
        // type. An empty or dead reference is left alone.
        if (auto* o = v.Get()) v = static_cast<typename IsRef<T>::Target*>(r.Map(o));
    } else if constexpr (IsEvent<T>::value) {
        for (auto& w : v.wired)
            if (auto* o = w.target.Get()) w.target = static_cast<Component*>(r.Map(o));
    } else if constexpr (HasFieldCodec<T>::value) {
        // Remap is optional in a codec: one whose type holds no references can leave it out.
        if constexpr (requires { FieldCodec<T>::Remap(v, r); }) FieldCodec<T>::Remap(v, r);
    } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                         !std::is_same_v<T, glm::vec2> && !std::is_same_v<T, glm::vec3> &&
                         !std::is_same_v<T, glm::vec4>) {
        // Only declared fields are visited, so a reference in an undeclared member still points at
        // the original after a copy.
        for (auto& f : RecordFields<T>::List()) f.remap(&v, r);
    }
}

// --- operation glue

template <class A>
ParamKind ParamKindOf() {
    using D = std::decay_t<A>;
    // Bool is tested before the integral types, which include it.
    if constexpr (std::is_same_v<D, bool>)
        return ParamKind::Bool;
    else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>)
        return ParamKind::Int;
    else if constexpr (std::is_floating_point_v<D>)
        return ParamKind::Float;
    else
        return ParamKind::String;
}

// Must sort types in the same way as ParamKindOf, or an operation would announce one kind and read
// another.
template <class A>
std::decay_t<A> FromValue(const Value& v) {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, bool>)
        return v.AsBool();
    else if constexpr (std::is_enum_v<D>)
        return static_cast<D>(v.AsInt());
    else if constexpr (std::is_integral_v<D>)
        return static_cast<D>(v.AsInt());
    else if constexpr (std::is_floating_point_v<D>)
        return static_cast<D>(v.AsDouble());
    else
        return v.AsString();
}

// Enums come back as their numbers. A result of a type with no branch here, such as a pointer or a
// record, becomes an empty value.
template <class R>
Value ToValue(R&& r) {
    using D = std::decay_t<R>;
    if constexpr (std::is_same_v<D, bool> || std::is_same_v<D, std::string>)
        return Value(r);
    else if constexpr (std::is_enum_v<D>)
        return Value(static_cast<int>(r));
    else if constexpr (std::is_integral_v<D>)
        return Value(static_cast<int>(r));
    else if constexpr (std::is_floating_point_v<D>)
        return Value(static_cast<double>(r));
    else
        return Value();
}

// Base is the builder deriving from this class, so Field returns that full type and ZV_OP can
// follow ZV_FIELD in one chain.
template <class T, class Base>
class FieldListBuilder {
  public:
    Base& Chain() { return static_cast<Base&>(*this); }
    template <class F, class C>
    Base& Field(const char* name, F C::*member) {
        // C is deduced from the member pointer and is the class that declares the member. It may
        // be a base of T, so inherited members can be registered too.
        static_assert(std::is_base_of_v<C, T>);
        FieldInfo f;
        f.name = name;
        f.read = [member](void* obj, const nlohmann::json& j, LoadContext& ctx) {
            ReadField(static_cast<T*>(obj)->*member, j, ctx);
        };
        f.remap = [member](void* obj, const RefRemap& r) {
            RemapField(static_cast<T*>(obj)->*member, r);
        };
        fields_.push_back(std::move(f));
        return static_cast<Base&>(*this);
    }

  protected:
    std::vector<FieldInfo> fields_;
};

template <class T>
class TypeBuilder : public FieldListBuilder<T, TypeBuilder<T>> {
  public:
    explicit TypeBuilder(const char* name) { info_.name = name; }

    template <class R, class C, class... A>
    TypeBuilder& Op(const char* name, R (C::*fn)(A...)) {
        static_assert(sizeof...(A) <= 1, "operations take at most one argument");
        static_assert(std::is_base_of_v<C, T>);
        OpInfo op;
        op.name = name;
        // The fold covers a pack of exactly one type here, so it simply yields that type's kind.
        // Without an argument param stays None.
        if constexpr (sizeof...(A) == 1) op.param = (ParamKindOf<A>(), ...);
        op.sequence = std::is_same_v<R, Sequence>;
        // The wrapper outlives this call and needs its own copy of the name for StartSequence.
        std::string opName = name;
        op.call = [fn, opName](Component& c, const Value& arg) -> Value {
            T& self = static_cast<T&>(c);
            if constexpr (std::is_same_v<R, Sequence>) {
                if constexpr (sizeof...(A) == 1)
                    self.StartSequence(opName, (self.*fn)(FromValue<A>(arg)...));
                else
                    self.StartSequence(opName, (self.*fn)());
                return {};
            } else if constexpr (std::is_void_v<R>) {
                if constexpr (sizeof...(A) == 1)
                    (self.*fn)(FromValue<A>(arg)...);
                else
                    (self.*fn)();
                return {};
            } else {
                if constexpr (sizeof...(A) == 1)
                    return ToValue((self.*fn)(FromValue<A>(arg)...));
                else
                    return ToValue((self.*fn)());
            }
        };
        info_.ops.push_back(std::move(op));
        return *this;
    }

    // Call it last and once: it moves the collected fields and operations out of the builder.
    bool Done() {
        info_.fields = std::move(this->fields_);
        // An abstract class cannot be constructed, but its fields and operations are still
        // registered.
        if constexpr (!std::is_abstract_v<T>)
            info_.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        Registry::Add(std::move(info_));
        return true;
    }

  private:
    TypeInfo info_;
};

template <class T>
class RecordBuilder : public FieldListBuilder<T, RecordBuilder<T>> {
  public:
    bool Done() {
        RecordFields<T>::List() = std::move(this->fields_);
        RecordFields<T>::Registered() = true;
        return true;
    }
};

// The list is replaced, not extended, so one call must give all the names of an enum. Several
// names may share a number.
template <class E>
bool RegisterEnumNames(std::vector<std::pair<std::string, int>> names) {
    EnumNames<E>::List() = std::move(names);
    return true;
}

// Two steps are needed because ## pastes its operands unexpanded: the outer macro first turns
// __LINE__ into a number, giving a name such as zvRegistered_12.
#define ZV_CAT_INNER(a, b) a##b
#define ZV_CAT(a, b) ZV_CAT_INNER(a, b)

// The member's spelling is also its key in scene data, so renaming a member changes the data
// format. The same goes for the operation names below.
#define ZV_FIELD(f) .Field(#f, &Self::f)
#define ZV_OP(f) .Op(#f, &Self::f)
// An overloaded operation: ZV_OP_AS(OnTrackingFound, void, int)
#define ZV_OP_AS(f, R, ...) .Op(#f, static_cast<R (Self::*)(__VA_ARGS__)>(&Self::f))

// Runs the builder through the initialiser of a static constant, before main is entered in the
// usual case. The lambda is not part of the class, so the listed members must be accessible from
// outside it. The type is registered under T exactly as written, including any namespace prefix.
#define ZV_REGISTER(T, ...)                                  \
    static const bool ZV_CAT(zvRegistered_, __LINE__) = [] { \
        using Self [[maybe_unused]] = T;                     \
        ::zv::TypeBuilder<T> builder(#T);                    \
        builder.Chain() __VA_ARGS__;                         \
        return builder.Done();                               \
    }();

// Works like ZV_REGISTER but takes no name, since records are found by their C++ type. Declare the
// types of nested records as well, or reading such a field fails.
#define ZV_RECORD(T, ...)                                \
    static const bool ZV_CAT(zvRecord_, __LINE__) = [] { \
        using Self [[maybe_unused]] = T;                 \
        ::zv::RecordBuilder<T> builder;                  \
        builder.Chain() __VA_ARGS__;                     \
        return builder.Done();                           \
    }();

}  // namespace zv
