/*
 * Builds scenes and templates from JSON and switches the engine from one scene to the next. Text
 * is parsed, its nodes are queued and built parents first, and references are resolved once all
 * the nodes exist; only then does Activate replace the current scene, so a file that fails to
 * build leaves it in place. Immediate loads run this path in one go, while background loads spread
 * it over successive EndOfFrame calls. Errors in a file travel as SceneError carrying the file,
 * node and field, and the loading functions turn them into a log line and a failure result.
 */
#include "platform/scene/SceneManager.h"

#include <algorithm>
#include <deque>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/core/LoadContext.h"
#include "platform/core/Registry.h"

namespace zv {

using nlohmann::json;

namespace {

// Far deeper than any scene needs (ours go five levels down), and shallow enough that nothing
// that walks a hierarchy can run out of stack.
constexpr int kMaxNodeDepth = 64;

// Builds the nodes of one file and resolves its references once they all exist.
class Builder : public LoadContext {
  public:
    Builder(SceneManager& mgr, Engine& engine, Scene& scene, std::string file)
        : mgr_(mgr), engine_(engine), scene_(scene), file_(std::move(file)) {}

    // The pointer refers into the caller's document, which must stay alive and unchanged until the
    // queue is empty.
    struct Work {
        const json* j;
        Node* parent;
        int depth;
    };

    void Enqueue(const json& j, Node* parent, int depth = 1) {
        work_.push_back({&j, parent, depth});
    }
    bool HasWork() const { return !work_.empty(); }

    // Call only when HasWork is true. Taking from the front while children join at the back builds
    // level by level, so a parent exists before its children and siblings keep their file order.
    Node* Step() {
        Work w = work_.front();
        work_.pop_front();
        return BuildNode(*w.j, w.parent, w.depth);
    }

    // Run after the queue is empty, since a path may name a node that comes later in the file.
    // Each entry first restores the location it was recorded at, so an error names the field
    // holding the reference and not the last node built.
    void ResolveAll() {
        for (auto& d : deferred_) {
            nodePath_ = d.nodePath;
            fields_ = d.fields;
            try {
                d.resolve();
            } catch (const FieldError& e) {
                // A field error carries no location, so Fail adds it. A SceneError already has one
                // and passes through unchanged; it must be caught before std::exception, its base.
                Fail(e.what());
            } catch (const SceneError&) {
                throw;
            } catch (const std::exception& e) {
                Fail(e.what());
            }
        }
        deferred_.clear();
    }

    const std::vector<Node*>& Roots() const { return roots_; }

    // LoadContext. A reference is kept for later as its innermost part: copying a value
    // nested thousands deep would take as much stack.
    void DeferNodeRef(const json& ref, std::function<void(Node*)> set) override {
        // The captured reference is a copy, so the deferred call does not depend on the document.
        Defer([this, j = Unwrapped(ref), set = std::move(set)] { set(ResolveNode(j)); });
    }
    // Accepts a plain node reference, which leaves the type empty, or an object with "component"
    // and an optional "node". For {"component": "Animation", "node": "A/B"} the setter gets node
    // A/B and "Animation"; without "node" it gets a null node and the type.
    void DeferComponentRef(const json& j,
                           std::function<void(Node*, const std::string&)> set) override {
        std::string type;
        static const json kNone;
        const json* nodeRef = &j;
        if (j.is_object() && j.contains("component")) {
            if (!j["component"].is_string()) throw FieldError("\"component\" must be a type name");
            type = j["component"].get<std::string>();
            nodeRef = j.contains("node") ? &j["node"] : &kNone;
        }
        Defer([this, ref = Unwrapped(*nodeRef), type, set = std::move(set)] {
            set(ResolveNode(ref), type);
        });
    }
    void PushField(const std::string& name) override { fields_.push_back(name); }
    void PopField() override { fields_.pop_back(); }

    // Joins the field parts with dots except before an index: "Path.points", "[2]" and "x" become
    // "Path.points[2].x". Node and field are left out when empty.
    [[noreturn]] void Fail(const std::string& what) const {
        std::string field;
        for (auto& f : fields_) {
            if (!field.empty() && f[0] != '[') field += ".";
            field += f;
        }
        std::string msg = file_;
        if (!nodePath_.empty()) msg += ": node \"" + nodePath_ + "\"";
        if (!field.empty()) msg += ": field \"" + field + "\"";
        throw SceneError(msg + ": " + what);
    }

  private:
    // Path and fields are copied because both will have changed by the time the reference is
    // resolved.
    void Defer(std::function<void()> fn) {
        deferred_.push_back({std::move(fn), nodePath_, fields_});
    }

    // {"node": {"node": ... path}} is the path, unwrapped without recursion.
    static const json& Unwrapped(const json& ref) {
        // An object with "template" stops the loop and is kept whole, because ResolveNode needs
        // that key to tell a template from a path.
        const json* at = &ref;
        while (at->is_object() && !at->contains("template") && at->contains("node"))
            at = &(*at)["node"];
        return *at;
    }

    // Null is a valid reference to nothing; any other reference that finds no target throws. Only
    // this builder's own roots are searched, so a template cannot refer to nodes of the scene that
    // uses it.
    Node* ResolveNode(const json& j) {
        if (j.is_null()) return nullptr;
        if (j.is_object()) {
            if (j.contains("template")) {
                if (!j["template"].is_string()) throw FieldError("\"template\" must be a name");
                return mgr_.Template(j["template"].get<std::string>());
            }
            throw FieldError(
                "a reference must be a path, {\"node\": path} or {\"template\": name}");
        }
        if (!j.is_string()) throw FieldError("a reference must be a path");
        const std::string path = j.get<std::string>();
        const auto slash = path.find('/');
        const std::string rootName = path.substr(0, slash);
        // Root names may repeat, so each match is tried until one contains the rest of the path.
        // "A/B/C" looks for "B/C" under every root named "A" in turn.
        for (Node* r : roots_) {
            if (r->name != rootName) continue;
            Node* n = slash == std::string::npos ? r : r->Find(path.substr(slash + 1));
            if (n) return n;
        }
        throw FieldError("dangling reference \"" + path + "\"");
    }

    // Creates one node with its components and queues its children instead of building them, which
    // keeps the call stack flat however deep the file is.
    Node* BuildNode(const json& j, Node* parent, int depth) {
        fields_.clear();
        if (!j.is_object()) {
            nodePath_ = parent ? parent->Path() + "/?" : "?";
            Fail("a node must be an object");
        }
        static const char* kKeys[] = {"name",  "active",     "layer",    "position", "rotation",
                                      "scale", "components", "children", "instance"};
        // Unknown keys are errors, so a misspelt key cannot be silently ignored. The path is
        // worked out here because the name has not been validated yet.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::none_of(std::begin(kKeys), std::end(kKeys),
                             [&](const char* k) { return it.key() == k; })) {
                const auto n = j.find("name");
                nodePath_ = (parent ? parent->Path() + "/" : "") +
                            (n != j.end() && n->is_string() ? n->get<std::string>() : "?");
                Fail("unknown key \"" + it.key() + "\"");
            }
        std::string name = "Node";
        if (j.contains("name")) {
            if (!j["name"].is_string()) Fail("\"name\" must be a string");
            name = j["name"].get<std::string>();
        }
        nodePath_ = (parent ? parent->Path() + "/" : "") + name;
        // Roots are level 1, so level 64 is accepted and 65 fails. The path is set first so that
        // the message can name the node.
        if (depth > kMaxNodeDepth)
            Fail("nested deeper than " + std::to_string(kMaxNodeDepth) + " levels of children");

        Node* node = nullptr;
        if (j.contains("instance")) {
            if (!j["instance"].is_string()) Fail("\"instance\" must be a template name");
            const std::string tname = j["instance"].get<std::string>();
            Node* proto = nullptr;
            try {
                // Builds the template now if it is not cached, which may build further templates
                // inside it. A failure is wrapped so that the message names both the instance and
                // the place in the template's file.
                proto = mgr_.Template(tname);
            } catch (const SceneError& e) {
                Fail(std::string("template \"") + tname + "\": " + e.what());
            }
            // A root clone has no parent to place it, so it is given the scene instead.
            node = engine_.Clone(proto, parent, false, parent ? nullptr : &scene_);
            node->name = j.contains("name") ? name : proto->name;
        } else {
            node = scene_.CreateNode(name, parent);
        }
        // Recorded for clones and new nodes alike, because path lookups start from this list.
        if (!parent) roots_.push_back(node);

        // Only the keys present are applied, so an instance keeps its template's values for the
        // rest.
        try {
            glm::vec3 v;
            if (j.contains("position")) {
                // If reading throws, the matching PopField is skipped on purpose: the catch below
                // needs the field name still on the stack for its message.
                PushField("position");
                ReadField(v, j["position"], *this);
                node->SetLocalPosition(v);
                PopField();
            }
            if (j.contains("rotation")) {
                PushField("rotation");
                ReadField(v, j["rotation"], *this);
                node->SetLocalEuler(v);
                PopField();
            }
            if (j.contains("scale")) {
                PushField("scale");
                ReadField(v, j["scale"], *this);
                node->SetLocalScale(v);
                PopField();
            }
            if (j.contains("layer")) {
                PushField("layer");
                ReadField(node->layer, j["layer"], *this);
                PopField();
            }
            if (j.contains("active")) {
                PushField("active");
                bool active = true;
                ReadField(active, j["active"], *this);
                node->SetActive(active);
                PopField();
            }
            if (j.contains("components")) {
                const json& comps = j["components"];
                if (!comps.is_array()) Fail("\"components\" must be a list");
                // Components are always created anew, so those listed on an instance are added to
                // the ones cloned from its template.
                for (std::size_t i = 0; i < comps.size(); ++i) BuildComponent(*node, comps[i]);
            }
        } catch (const FieldError& e) {
            Fail(e.what());
        } catch (const SceneError&) {
            throw;
        } catch (const std::exception& e) {
            // Whatever a field reader throws is a bad file, never a crash of the app.
            Fail(e.what());
        }
        if (j.contains("children")) {
            const json& ch = j["children"];
            if (!ch.is_array()) Fail("\"children\" must be a list");
            for (auto& c : ch) Enqueue(c, node, depth + 1);
        }
        return node;
    }

    // Creates the component, hands it to the node and then fills its fields. The raw pointer stays
    // in use after ownership has moved to the node.
    void BuildComponent(Node& node, const json& j) {
        fields_.clear();
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
            Fail("a component needs a \"type\"");
        const std::string type = j["type"].get<std::string>();
        const TypeInfo* info = Registry::Find(type);
        if (!info || !info->create) Fail("unknown component type \"" + type + "\"");
        std::unique_ptr<Component> c = info->create();
        c->SetNodeInternal(&node);
        Component* raw = c.get();
        node.AttachComponentRaw(std::move(c));
        // JSON objects iterate in key order, not file order, so a field must not depend on another
        // one having been read before it.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "type") continue;
            if (it.key() == "enabled") {
                if (!it->is_boolean()) Fail("\"enabled\" must be a bool");
                raw->SetEnabled(it->get<bool>());
                continue;
            }
            // Starts a new location such as "Animation.keys"; the reader may push deeper parts
            // onto it.
            fields_ = {type + "." + it.key()};
            const FieldInfo* f = info->FindField(it.key());
            if (!f) Fail("unknown field");
            f->read(raw, *it, *this);
            // Cleared so that an error in the next component is not blamed on this field.
            fields_.clear();
        }
    }

    struct Deferred {
        std::function<void()> resolve;
        std::string nodePath;
        std::vector<std::string> fields;
    };

    SceneManager& mgr_;
    Engine& engine_;
    Scene& scene_;
    std::string file_;
    // Where reading currently stands, used for error messages and copied into deferred references.
    std::string nodePath_;
    std::vector<std::string> fields_;
    std::deque<Work> work_;
    std::vector<Deferred> deferred_;
    std::vector<Node*> roots_;
};

// Without recursion: the depth limit is only checked once building starts.
std::size_t CountNodes(const json& root) {
    std::size_t n = 0;
    std::vector<const json*> todo{&root};
    while (!todo.empty()) {
        const json* j = todo.back();
        todo.pop_back();
        // Counts every entry, even one that is not an object, because each will take one Step. A
        // root with two children, one of which has a child, counts 4.
        ++n;
        if (j->is_object() && j->contains("children") && (*j)["children"].is_array())
            for (auto& c : (*j)["children"]) todo.push_back(&c);
    }
    return n;
}

// The result refers into the document, so the document must outlive it.
const json& RootList(const json& doc, const std::string& file) {
    if (!doc.is_object() || !doc.contains("nodes") || !doc["nodes"].is_array())
        throw SceneError(file + ": a scene file holds {\"nodes\": [...]}");
    return doc["nodes"];
}

// Parser errors become SceneError because that is the only type the load functions catch.
json Parse(const std::string& text, const std::string& file) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {  // syntax, and numbers too large for a double
        throw SceneError(file + ": invalid JSON: " + e.what());
    }
}

}  // namespace

// Member order matters: destruction runs in reverse, so the builder goes before the scene and the
// document it refers to.
struct SceneLoadOp::Build {
    std::string file;
    json doc;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Builder> builder;
    std::size_t total = 1;
    std::size_t built = 0;
    bool resolved = false;
};

SceneManager& Engine::Scenes() {
    // Created on first use. The cast below relies on the stored driver being a SceneManager.
    if (!scenes_) scenes_ = std::make_unique<SceneManager>(*this);
    return static_cast<SceneManager&>(*scenes_);
}

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}
SceneManager::~SceneManager() {
    if (active_) engine_.UnloadScene(*active_);
}

const std::vector<std::string>& SceneManager::BuildList() {
    if (!buildListLoaded_) {
        // Set before reading, so a missing or broken file is tried once and then leaves the list
        // empty.
        buildListLoaded_ = true;
        if (auto path = Paths::FindAsset("scenes/build.json"))
            if (auto text = Paths::ReadFile(*path)) {
                try {
                    buildList_ = json::parse(*text).at("scenes").get<std::vector<std::string>>();
                } catch (const std::exception& e) {
                    Log::Error("scenes/build.json: " + std::string(e.what()));
                }
            }
    }
    return buildList_;
}

void SceneManager::SetBuildList(std::vector<std::string> names) {
    buildList_ = std::move(names);
    // Marks the list as loaded so that build.json does not overwrite it later.
    buildListLoaded_ = true;
}

// Returns the first match, or -1 for a scene outside the list, which can still be loaded by name.
int SceneManager::BuildIndexOf(std::string_view name) {
    const auto& list = BuildList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

// Returns an empty string both for a name that is refused and for a file that is not found. Names
// with a slash or ".." are refused, so a scene is named directly under scenes/.
std::string SceneManager::FileOf(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return {};
    auto p = Paths::FindAsset("scenes/" + name + ".json");
    return p ? *p : std::string();
}

// Builds everything before returning and does not touch the active scene. If it throws, the
// unfinished scene is destroyed with its owner here.
std::unique_ptr<Scene> SceneManager::BuildNow(const std::string& name, int index,
                                              const std::string& text, const std::string& file) {
    json doc = Parse(text, file);
    auto scene = std::make_unique<Scene>(name, index);
    Builder b(*this, engine_, *scene, file);
    for (auto& r : RootList(doc, file)) b.Enqueue(r, nullptr);
    while (b.HasWork()) b.Step();
    b.ResolveAll();
    return scene;
}

void SceneManager::Activate(std::unique_ptr<Scene> scene) {
    if (active_) {
        engine_.UnloadScene(*active_);
        // The old scene is unloaded now but destroyed at the next EndOfFrame, so code still
        // running from it does not lose its objects midway. A scene replaced at the end of one
        // frame is freed at the end of the next.
        retired_.push_back(std::move(active_));
    }
    active_ = std::move(scene);
    Log::Notice("scene " + active_->Name());
    engine_.SetSceneLive(*active_, true);
    // Systems and handlers are walked as copies, since a callback may change the lists. A handler
    // removed during this round is therefore still called once.
    for (auto* s : std::vector<System*>(engine_.Systems())) s->SceneActivated(*active_);
    const auto handlers = handlers_;
    // Reads active_ afresh each time: if a handler activates another scene, the remaining handlers
    // receive that one.
    for (auto& [n, h] : handlers)
        if (active_) h(*active_);
}

bool SceneManager::Load(const std::string& name) {
    const std::string file = FileOf(name);
    if (file.empty()) {
        Log::Error("scene \"" + name + "\" not found");
        return false;
    }
    // Inside a frame the request is only stored, and a later one replaces it. True then means that
    // the file was found; errors in its content are only logged at the end of the frame.
    if (engine_.InFrame()) {
        pendingName_ = name;
        pendingIndex_ = BuildIndexOf(name);
        if (async_) async_->cancelled_ = true;
        // EndOfFrame steps only async_, so letting go of it stops the background load in favour of
        // this request.
        async_.reset();
        return true;
    }
    try {
        auto text = Paths::ReadFile(file);
        if (!text) throw SceneError(file + ": cannot read");
        Activate(BuildNow(name, BuildIndexOf(name), *text, file));
        return true;
    } catch (const SceneError& e) {
        Log::Error(std::string("scene load failed: ") + e.what());
        return false;
    }
}

bool SceneManager::Load(int buildIndex) {
    const auto& list = BuildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) {
        Log::Error("no scene at build position " + std::to_string(buildIndex));
        return false;
    }
    return Load(list[static_cast<std::size_t>(buildIndex)]);
}

// Never returns null: a missing scene gives an operation already done, with its error set, and
// leaves a running load alone. Otherwise the new operation replaces the running one, and reading
// starts at the next EndOfFrame that has no pending load.
std::shared_ptr<SceneLoadOp> SceneManager::LoadAsync(const std::string& name) {
    auto op = std::make_shared<SceneLoadOp>();
    op->name_ = name;
    op->buildIndex_ = BuildIndexOf(name);
    const std::string file = FileOf(name);
    if (file.empty()) {
        op->error_ = "scene \"" + name + "\" not found";
        op->done_ = true;
        Log::Error(op->error_);
        return op;
    }
    op->build_ = std::make_shared<SceneLoadOp::Build>();
    op->build_->file = file;
    if (async_) async_->cancelled_ = true;
    async_ = op;
    return op;
}

std::shared_ptr<SceneLoadOp> SceneManager::LoadAsync(int buildIndex) {
    const auto& list = BuildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) {
        auto op = std::make_shared<SceneLoadOp>();
        op->error_ = "no scene at build position " + std::to_string(buildIndex);
        op->done_ = true;
        return op;
    }
    return LoadAsync(list[static_cast<std::size_t>(buildIndex)]);
}

// The first call reads, parses and counts; later calls build up to nodesPerFrame_ nodes each. With
// 150 nodes and 64 per frame, the three building calls take 64, 64 and 22 nodes, and the fourth
// call overall returns true. An instance counts as one node even when its whole template must be
// built first.
bool SceneManager::StepAsync() {
    // Returns true when the scene is ready to become active.
    SceneLoadOp& op = *async_;
    auto& b = *op.build_;
    if (!b.builder) {
        auto text = Paths::ReadFile(b.file);
        if (!text) throw SceneError(b.file + ": cannot read");
        b.doc = Parse(*text, b.file);
        b.scene = std::make_unique<Scene>(op.name_, op.buildIndex_);
        b.builder = std::make_unique<Builder>(*this, engine_, *b.scene, b.file);
        const json& roots = RootList(b.doc, b.file);
        b.total = 0;
        for (auto& r : roots) {
            b.total += CountNodes(r);
            b.builder->Enqueue(r, nullptr);
        }
        // A scene without nodes would otherwise make the progress 0 / 0.
        b.total = std::max<std::size_t>(b.total, 1);
        return false;  // reading and parsing is this frame's work
    }
    for (int i = 0; i < nodesPerFrame_ && b.builder->HasWork(); ++i) {
        b.builder->Step();
        ++b.built;
    }
    // Building reaches at most 0.9; EndOfFrame sets 1.0 when the scene is ready. With 64 of 150
    // nodes built this gives 0.384.
    op.progress_ = 0.9f * static_cast<float>(b.built) / static_cast<float>(b.total);
    if (b.builder->HasWork()) return false;
    if (!b.resolved) {
        b.builder->ResolveAll();
        b.resolved = true;
    }
    return true;
}

void SceneManager::EndOfFrame() {
    // Must come before any activation below, which would put the scene just replaced on this list.
    retired_.clear();
    if (!pendingName_.empty()) {
        // Emptied before loading, so a request stored by a handler during Activate is kept for the
        // next frame.
        const std::string name = std::exchange(pendingName_, {});
        pendingIndex_ = -1;
        const std::string file = FileOf(name);
        try {
            auto text = Paths::ReadFile(file);
            if (!text) throw SceneError(file + ": cannot read");
            Activate(BuildNow(name, BuildIndexOf(name), *text, file));
        } catch (const SceneError& e) {
            Log::Error(std::string("scene load failed: ") + e.what());
        }
        // A pending load takes the whole turn; background work waits for the next frame.
        return;
    }
    if (!async_) return;
    // A second owner, because async_ is reset below while the operation is still being filled in.
    auto op = async_;
    try {
        if (StepAsync()) {
            // Finished before Activate, so handlers see the operation as done and can start
            // another background load without it being cleared here.
            async_.reset();
            op->progress_ = 1.0f;
            op->done_ = true;
            Activate(std::move(op->build_->scene));
            // The scene has moved to active_; this frees the document and the builder.
            op->build_.reset();
        }
    } catch (const SceneError& e) {
        async_.reset();
        op->error_ = e.what();
        op->done_ = true;
        op->build_.reset();
        Log::Error(std::string("scene load failed: ") + e.what());
    }
}

// Does not check for a running frame, so the switch happens inside this call even then. The name
// plus ".json" stands in for a file in error messages.
bool SceneManager::LoadFromText(const std::string& name, const std::string& text,
                                std::string* error) {
    try {
        Activate(BuildNow(name, BuildIndexOf(name), text, name + ".json"));
        return true;
    } catch (const SceneError& e) {
        if (error) *error = e.what();
        Log::Error(std::string("scene load failed: ") + e.what());
        return false;
    }
}

// Handlers run in the order added. Names may repeat, and RemoveLoadedHandler then removes the
// earliest one.
void SceneManager::AddLoadedHandler(std::string name, std::function<void(Scene&)> handler) {
    handlers_.emplace_back(std::move(name), std::move(handler));
}

bool SceneManager::RemoveLoadedHandler(std::string_view name) {
    auto it = std::find_if(handlers_.begin(), handlers_.end(),
                           [&](const auto& h) { return h.first == name; });
    if (it == handlers_.end()) return false;
    handlers_.erase(it);
    return true;
}

bool SceneManager::HasLoadedHandler(std::string_view name) const {
    return std::any_of(handlers_.begin(), handlers_.end(),
                       [&](const auto& h) { return h.first == name; });
}

// Takes precedence over a file of the same name, but a template already built and alive stays in
// use.
void SceneManager::AddTemplateFromText(const std::string& name, const std::string& text) {
    templateTexts_[name] = text;
}

// Returns the shared prototype, building it on first use or again when the cached root is no
// longer alive. Throws SceneError on failure, never returning null.
Node* SceneManager::Template(const std::string& name) {
    if (auto it = templates_.find(name); it != templates_.end() && it->second->IsAlive())
        return it->second;
    // A template enters the cache only when complete, so A containing B containing A would recurse
    // without end; the names being built reveal the loop.
    if (std::find(templateStack_.begin(), templateStack_.end(), name) != templateStack_.end())
        throw SceneError("template \"" + name + "\" contains itself");
    std::string file = "templates/" + name + ".json";
    std::string text;
    if (auto t = templateTexts_.find(name); t != templateTexts_.end()) {
        text = t->second;
    } else {
        if (name.empty() || name.find('/') != std::string::npos ||
            name.find("..") != std::string::npos)
            throw SceneError("bad template name \"" + name + "\"");
        auto path = Paths::FindAsset(file);
        if (!path) throw SceneError("template \"" + name + "\" not found");
        auto read = Paths::ReadFile(*path);
        if (!read) throw SceneError(*path + ": cannot read");
        text = *read;
        file = *path;
    }
    templateStack_.push_back(name);
    // Pops the name on every way out, including exceptions, so a failed template can be requested
    // again without seeming to contain itself.
    struct Pop {
        std::vector<std::string>& s;
        ~Pop() { s.pop_back(); }
    } pop{templateStack_};
    json doc = Parse(text, file);
    // Prototypes live in the engine's template scene, apart from the active scene that Activate
    // unloads.
    Scene& lib = engine_.TemplateScene();
    Builder b(*this, engine_, lib, file);
    // A template file is a single node, not a "nodes" list. Anything but an object throws while
    // building, so the front root exists below.
    b.Enqueue(doc, nullptr);
    while (b.HasWork()) b.Step();
    // The name is still on the stack here, so a reference from a template to itself is reported as
    // containing itself.
    b.ResolveAll();
    Node* root = b.Roots().front();
    templates_[name] = root;
    return root;
}

}  // namespace zv
