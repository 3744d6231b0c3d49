/*
 * Writes scene and template JSON as test assets, loads it through the scene manager and checks the
 * live nodes, fields, references and events, or the error text when the data is bad. The
 * components registered here supply the field and operation names that the JSON uses.
 * SceneTest::SetUp writes scenes A and B, the Apple template and the build list before each test,
 * so tests can load them by name or index. The bad-data tests load A first, because a rejected
 * load must leave it active.
 */
#include "EngineFixture.h"
#include "platform/core/Registry.h"
#include "platform/scene/SceneManager.h"

namespace {

struct Row {
    float xGap = 0;
    std::vector<int> counts;
};
ZV_RECORD(Row, ZV_FIELD(xGap) ZV_FIELD(counts))

enum class Mode { Off = 0, On = 1 };

// Receives the events in kSceneA. The three methods take no argument, an int and a string, so got
// shows in order what each listener was handed.
class Target : public zv::Component {
    ZV_COMPONENT(Target)
  public:
    std::vector<std::string> got;
    void Hit() { got.push_back("hit"); }
    void Num(int n) { got.push_back("num" + std::to_string(n)); }
    void Say(std::string s) { got.push_back(s); }
};
ZV_REGISTER(Target, ZV_OP(Hit) ZV_OP(Num) ZV_OP(Say))

class Holder2 : public zv::Component {
    ZV_COMPONENT(Holder2)
  public:
    int count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    glm::vec3 offset{0};
    glm::vec4 colour{1};
    Mode mode = Mode::Off;
    std::vector<Row> rows;
    zv::Ref<zv::Node> other;
    zv::Ref<Target> target;
    zv::Ref<zv::Node> prefab;
    zv::Event<int> fired;
};
// The names listed here are the keys the loader accepts: count works, while the misspelt cuont is
// reported as an unknown field.
ZV_REGISTER(Holder2, ZV_FIELD(count) ZV_FIELD(speed) ZV_FIELD(flag) ZV_FIELD(label) ZV_FIELD(offset)
                         ZV_FIELD(colour) ZV_FIELD(mode) ZV_FIELD(rows) ZV_FIELD(other)
                             ZV_FIELD(target) ZV_FIELD(prefab) ZV_FIELD(fired))
static const bool kModeNames = zv::RegisterEnumNames<Mode>({{"Off", 0}, {"On", 1}});

class Loads : public zv::Component {
    ZV_COMPONENT(Loads)
  public:
    std::string next;
    void Update() override {
        // exchange empties next before Load is called, so the request is made once even if Update
        // runs again.
        if (!next.empty()) zv::Engine::Get().Scenes().Load(std::exchange(next, {}));
    }
};
ZV_REGISTER(Loads, ZV_FIELD(next))

const char* kSceneA = R"({"nodes": [
  {"name": "Root", "components": [
     {"type": "Holder2", "count": 3, "speed": 1.5, "flag": true, "label": "hé",
      "offset": [1, 2, 3], "colour": "#ff000080", "mode": "On",
      "rows": [{"xGap": 0.5, "counts": [1, 2]}, {"counts": []}],
      "other": "Root/Child", "target": {"node": "Root/Child", "component": "Target"},
      "prefab": {"template": "Apple"},
      "fired": [{"target": "Root/Child", "op": "Hit"},
                {"target": "Root/Child", "op": "Num"},
                {"target": "Root/Child", "op": "Say", "arg": "const"}]}],
   "children": [{"name": "Child", "position": [0, 1, 0], "components": [{"type": "Target"}]}]},
  {"name": "Tree", "instance": "Apple", "position": [5, 0, 0]},
  {"name": "Keep"}
]})";

// The path starts at the template's own root, Apple. In kSceneA the instance is called Tree, and
// the reference must still lead to Tree's own Stem.
const char* kApple = R"({"name": "Apple", "scale": [2, 2, 2], "components": [
    {"type": "Holder2", "other": "Apple/Stem"}],
  "children": [{"name": "Stem"}]})";

}  // namespace

class SceneTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteAsset("scenes/A.json", kSceneA);
        WriteAsset("templates/Apple.json", kApple);
        std::string big = R"({"nodes": [)";
        // The comma goes before each entry but the first, since JSON allows none after the last:
        // N0, then a comma and N1, and so on to N49.
        for (int i = 0; i < 50; ++i)
            big += std::string(i ? "," : "") + R"({"name": "N)" + std::to_string(i) + "\"}";
        WriteAsset("scenes/B.json", big + "]}");
        // The order sets the build indices: A is 0 and B is 1. Load(1) and the BuildIndex() check
        // depend on it.
        WriteAsset("scenes/build.json", R"({"scenes": ["A", "B"]})");
    }
};

TEST_F(SceneTest, FieldsReferencesTemplatesAndEventsComeFromTheFile) {
    // Called outside a frame, Load has finished when it returns, so the nodes can be looked up on
    // the next line.
    ASSERT_TRUE(engine().Scenes().Load("A"));
    auto* h = engine().FindPath("Root")->GetComponent<Holder2>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 3);
    EXPECT_FLOAT_EQ(h->speed, 1.5f);
    EXPECT_TRUE(h->flag);
    EXPECT_EQ(h->label, "hé");
    EXPECT_EQ(h->offset, glm::vec3(1, 2, 3));
    // The last two hex digits are alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(h->colour.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(h->mode, Mode::On);
    ASSERT_EQ(h->rows.size(), 2u);
    EXPECT_EQ(h->rows[0].counts, (std::vector<int>{1, 2}));
    EXPECT_EQ(h->other.Get(), engine().FindPath("Root/Child"));
    EXPECT_EQ(h->target.Get(), engine().FindPath("Root/Child")->GetComponent<Target>());
    ASSERT_TRUE(h->prefab);
    EXPECT_EQ(h->prefab->name, "Apple");

    // Listeners run in file order. Hit drops the 7, Num receives it, and Say gets the fixed arg
    // from the file instead, which gives hit, num7, const.
    h->fired.Invoke(7);
    EXPECT_EQ(h->target->got, (std::vector<std::string>{"hit", "num7", "const"}));

    // A template instance: the template's tree with the scene's overrides; references
    // inside it point into the copy.
    zv::Node* tree = engine().FindPath("Tree");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->LocalPosition(), glm::vec3(5, 0, 0));
    auto* th = tree->GetComponent<Holder2>();
    EXPECT_EQ(th->other.Get(), tree->FindChild("Stem"));
    zv::Node* copy = engine().Clone(h->prefab.Get());
    EXPECT_EQ(copy->name, "Apple(Clone)");
    EXPECT_EQ(copy->LocalScale(), glm::vec3(2, 2, 2));
}

TEST_F(SceneTest, KeptNodesSurviveLoadsAndHandlersSeeTheNewScene) {
    ASSERT_TRUE(engine().Scenes().Load("A"));
    zv::Ref<zv::Node> keep = engine().FindPath("Keep");
    zv::Ref<zv::Node> root = engine().FindPath("Root");
    engine().KeepAcrossLoads(keep.Get());
    std::vector<std::string> seen;
    // The handler holds seen by reference, so it has to be removed before this test ends; the
    // removal below does that before A is loaded again.
    engine().Scenes().AddLoadedHandler("probe", [&](zv::Scene& s) { seen.push_back(s.Name()); });
    ASSERT_TRUE(engine().Scenes().Load(1));
    engine().RunFrame();
    EXPECT_TRUE(keep);
    EXPECT_FALSE(root);
    EXPECT_EQ(engine().ActiveScene()->Name(), "B");
    EXPECT_TRUE(engine().Scenes().RemoveLoadedHandler("probe"));
    EXPECT_FALSE(engine().Scenes().RemoveLoadedHandler("probe"));
    ASSERT_TRUE(engine().Scenes().Load("A"));
    // The single entry shows that the handler ran for B and that loading A after its removal
    // didn't call it.
    EXPECT_EQ(seen, (std::vector<std::string>{"B"}));
    EXPECT_EQ(engine().ActiveScene()->BuildIndex(), 0);
}

TEST_F(SceneTest, BackgroundLoadReportsProgressOverSeveralFrames) {
    ASSERT_TRUE(engine().Scenes().Load("A"));
    // With 5 nodes a frame, the 50 nodes of B take about 10 frames, which is why more than 8
    // progress samples are expected below.
    engine().Scenes().SetNodesPerFrame(5);
    auto op = engine().Scenes().LoadAsync("B");
    std::vector<float> progress;
    while (!op->IsDone()) {
        progress.push_back(op->Progress());
        engine().RunFrame();
        ASSERT_LT(progress.size(), 100u);
    }
    EXPECT_FALSE(op->Failed());
    EXPECT_GT(progress.size(), 8u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(op->Progress(), 1.0f);
    EXPECT_EQ(engine().ActiveScene()->Name(), "B");
    EXPECT_EQ(engine().ActiveScene()->NodeCount(), 50u);
}

TEST_F(SceneTest, LoadRequestedInsideAFrameHappensAtItsEnd) {
    ASSERT_TRUE(engine().Scenes().LoadFromText(
        "Start", R"({"nodes": [{"name": "L", "components": [{"type": "Loads", "next": "B"}]}]})"));
    // L's Update asks for B during this frame. Replacing the scene right there would destroy L
    // while its own method is still running, so the switch waits until the frame's end.
    engine().RunFrame();
    EXPECT_EQ(engine().ActiveScene()->Name(), "B");
}

TEST_F(SceneTest, BadSceneDataFailsWithFileNodeAndField) {
    struct Case {
        const char* json;
        std::vector<std::string> expect;
    };
    // The fragments pin down where the fault lies: a nested node is given by path, as in A/B, and
    // a list element by index, as in Holder2.rows[0].xGap.
    const Case cases[] = {
        {R"({"nodes": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         {"Bad.json", "node \"A\"", "unknown component type \"Nope\""}},
        {R"({"nodes": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Holder2", "cuont": 1}]}]}]})",
         {"node \"A/B\"", "Holder2.cuont", "unknown field"}},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Holder2", "count": "three"}]}]})",
         {"node \"A\"", "Holder2.count", "expected an integer"}},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Holder2", "rows": [{"xGap": true}]}]}]})",
         {"Holder2.rows[0].xGap", "expected a number"}},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Holder2", "colour": "#zz0000"}]}]})",
         {"node \"A\"", "Holder2.colour", "expected a colour"}},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Holder2", "other": "A/Missing"}]}]})",
         {"node \"A\"", "Holder2.other", "dangling reference \"A/Missing\""}},
        {R"({"nodes": [{"name": "A", "components": [{"type": "Holder2", "fired": [{"target": "A", "op": "Nothing"}]}]}]})",
         {"Holder2.fired[0]", "operation \"Nothing\""}},
        {R"({"nodes": [{"name": "A", "instance": "Pear"}]})", {"node \"A\"", "template \"Pear\""}},
        {R"({"nodes": [{"name": "A",)", {"Bad.json", "invalid JSON"}},
        {R"({"nodes": [{"name": "A", "positon": [0, 0, 0]}]})", {"unknown key \"positon\""}},
        // Found by fuzzing: each of these ended the app with an uncaught exception.
        {R"({"nodes": [{"name": "A", "position": [0.1e400, 0, 0]}]})",
         {"Bad.json", "invalid JSON"}},
        {R"({"nodes": [{"name": 5, "bogus": 1}]})", {"node \"?\"", "unknown key \"bogus\""}},
    };
    ASSERT_TRUE(engine().Scenes().Load("A"));
    for (const auto& c : cases) {
        // A fresh string for each case, so text left from an earlier failure can't satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(engine().Scenes().LoadFromText("Bad", c.json, &error)) << c.json;
        for (auto& e : c.expect) EXPECT_NE(error.find(e), std::string::npos) << error;
        EXPECT_EQ(engine().ActiveScene()->Name(), "A");
    }
    // A missing scene file: an error, no crash, the scene stays.
    EXPECT_FALSE(engine().Scenes().Load("Missing"));
    auto op = engine().Scenes().LoadAsync("Missing");
    EXPECT_TRUE(op->Failed());
}

TEST_F(SceneTest, DeepNestingAnywhereIsAnErrorNamingFileNodeAndFieldNotACrash) {
    // 100,000 levels overflowed the stack: counting nodes for the progress bar, copying a
    // reference, printing the bad value in the message.
    constexpr int kDeep = 100'000;
    auto lists = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
    // Repeats open n times, then inner, then close n times. With n = 1 the chain below would be
    // one N holding a single child N.
    auto wrapped = [](const std::string& open, const std::string& inner, const std::string& close,
                      int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += open;
        out += inner;
        for (int i = 0; i < n; ++i) out += close;
        return out;
    };
    const std::string chain =
        wrapped(R"({"name": "N", "children": [)", R"({"name": "N"})", "]}", kDeep);
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> expect;
    };
    // The children case has to stay first, since its text is used again below as cases[0]. A deep
    // value is described by its outer size, so the offset is reported as a list of 1 and not
    // printed. For the nested node objects, the innermost path, A/Nowhere, is the one reported.
    const Case cases[] = {
        {"children",
         R"({"nodes": [)" + chain + "]}",
         {"Deep.json", "node \"N/N/N", "nested deeper than 64 levels of children"}},
        {"a field's value",
         R"({"nodes": [{"name": "A", "components": [{"type": "Holder2", "offset": )" +
             lists(kDeep) + "}]}]}",
         {"Deep.json", "node \"A\"", "Holder2.offset", "got a list of 1"}},
        {"a reference",
         R"({"nodes": [{"name": "A", "components": [{"type": "Holder2", "other": )" +
             wrapped(R"({"node": )", R"("A/Nowhere")", "}", kDeep) + "}]}]}",
         {"node \"A\"", "Holder2.other", "dangling reference \"A/Nowhere\""}},
        {"a component",
         R"({"nodes": [{"name": "A", "components": [)" + lists(kDeep) + "]}]}",
         {"node \"A\"", "a component needs a \"type\""}},
        {"an unknown key",
         R"({"nodes": [{"name": "A", "extra": )" + lists(kDeep) + "}]}",
         {"node \"A\"", "unknown key \"extra\""}},
        {"an event's argument",
         R"({"nodes": [{"name": "A", "components": [{"type": "Holder2", "fired": [{"target": "A", "op": "Hit", "arg": )" +
             lists(kDeep) + "}]}]}]}",
         {"Holder2.fired[0]", "a listener argument"}},
    };
    ASSERT_TRUE(engine().Scenes().Load("A"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(engine().Scenes().LoadFromText("Deep", c.json, &error));
        for (auto& e : c.expect)
            EXPECT_NE(error.find(e), std::string::npos) << error.substr(0, 300);
        EXPECT_EQ(engine().ActiveScene()->Name(), "A");
    }
    // Loaded in the background (its nodes counted first), and as a template.
    WriteAsset("scenes/Deep.json", cases[0].json);
    auto op = engine().Scenes().LoadAsync("Deep");
    // The frame limit keeps a stuck load from hanging the test; the check after it then fails
    // instead.
    for (int i = 0; i < 200 && !op->IsDone(); ++i) engine().RunFrame();
    EXPECT_TRUE(op->Failed());
    EXPECT_NE(op->Error().find("nested deeper than 64"), std::string::npos)
        << op->Error().substr(0, 300);
    // A template file is a bare node, not an object with a nodes list, so the chain is written
    // unwrapped.
    WriteAsset("templates/Deep.json", chain);
    std::string error;
    EXPECT_FALSE(engine().Scenes().LoadFromText(
        "UsesDeep", R"({"nodes": [{"name": "A", "instance": "Deep"}]})", &error));
    // The message has to name the template file, where the nesting is, and not just the scene that
    // uses it.
    EXPECT_NE(error.find("templates/Deep.json"), std::string::npos) << error.substr(0, 300);
    EXPECT_NE(error.find("nested deeper than 64"), std::string::npos) << error.substr(0, 300);
}
