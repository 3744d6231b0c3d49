/*
 * Checks when components get their callbacks, when references to destroyed nodes turn empty, and
 * how cloning and loading treat a node tree. Recorder appends tag:callback entries to the list
 * behind Calls(), and the lifecycle tests compare that list, so both the order and the absence of
 * extra calls are checked. The recorders in a test share the list, so a test clears it before it
 * checks a further phase.
 */
#include "EngineFixture.h"
#include "platform/core/Registry.h"
#include "platform/scene/SceneManager.h"

namespace {

class Recorder : public zv::Component {
    ZV_COMPONENT(Recorder)
  public:
    std::string tag = "r";
    int updates = 0;
    void Log(const std::string& what) { Calls().push_back(tag + ":" + what); }
    void OnCreate() override { Log("create"); }
    void OnEnable() override { Log("enable"); }
    void Start() override { Log("start"); }
    void Update() override {
        // Only the first Update is logged, so running more frames doesn't lengthen the expected
        // lists.
        if (updates++ == 0) Log("update");
    }
    void LateUpdate() override {
        // The counter is 1 only in the frame of the first Update; in the next frame Update has
        // raised it to 2 before this runs.
        if (updates == 1) Log("late");
    }
    void OnDisable() override { Log("disable"); }
    void OnDestroy() override { Log("destroy"); }
};
ZV_REGISTER(Recorder, ZV_FIELD(tag))

class Holder : public zv::Component {
    ZV_COMPONENT(Holder)
  public:
    zv::Ref<zv::Node> inner;
    zv::Ref<zv::Node> outer;
};
ZV_REGISTER(Holder, ZV_FIELD(inner) ZV_FIELD(outer))

class Keeper : public zv::Component {
    ZV_COMPONENT(Keeper)
  public:
    // Runs while the loader is still bringing the scene's roots to life, so the node leaves the
    // scene in the middle of that walk.
    void OnCreate() override { zv::KeepAcrossLoads(GetNode()); }
};
ZV_REGISTER(Keeper, )

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(EngineTest, LifecycleRunsInOrder) {
    EmptyScene();
    zv::Node* n = engine().CreateNode("A");
    auto* r = n->AddComponent<Recorder>();
    EXPECT_EQ(Calls(), (Strings{"r:create", "r:enable"}));
    engine().RunFrame();
    EXPECT_EQ(Calls(), (Strings{"r:create", "r:enable", "r:start", "r:update", "r:late"}));
    Calls().clear();
    r->SetEnabled(false);
    r->SetEnabled(true);
    n->SetActive(false);
    engine().DestroyNow(n);
    // The node was already disabled when it was destroyed, so destroy comes without a second
    // disable.
    EXPECT_EQ(Calls(), (Strings{"r:disable", "r:enable", "r:disable", "r:destroy"}));
}

TEST_F(EngineTest, InactiveNodesWaitForActivation) {
    EmptyScene();
    zv::Node* parent = engine().CreateNode("P");
    parent->SetActive(false);
    zv::Node* child = engine().CreateNode("C", parent);
    // The tag can still be set after AddComponent because OnCreate waits for the inactive parent;
    // under an active one the log would show r:create.
    child->AddComponent<Recorder>()->tag = "c";
    engine().RunFrame();
    EXPECT_TRUE(Calls().empty());
    parent->SetActive(true);
    EXPECT_EQ(Calls(), (Strings{"c:create", "c:enable"}));
    engine().RunFrame();
    EXPECT_EQ(Calls().back(), "c:late");
    // A disabled component is created with its node but neither enabled nor started.
    Calls().clear();
    zv::Node* other = engine().CreateNode("O");
    other->SetActive(false);
    auto* r = other->AddComponent<Recorder>();
    r->tag = "o";
    r->SetEnabled(false);
    other->SetActive(true);
    engine().RunFrame();
    EXPECT_EQ(Calls(), (Strings{"o:create"}));
}

TEST_F(EngineTest, ReferencesReadNoneOnceDestroyed) {
    EmptyScene();
    zv::Node* n = engine().CreateNode("A");
    zv::Node* c = engine().CreateNode("B", n);
    zv::Ref<zv::Node> refA = n, refB = c;
    zv::Ref<Recorder> refR = c->AddComponent<Recorder>();
    engine().Destroy(n);
    EXPECT_TRUE(refA);    // Destroy waits for the end of the frame
    engine().Destroy(n);  // twice is harmless
    engine().RunFrame();
    EXPECT_FALSE(refA);
    // Destroying A takes its child B and B's component with it, so these references empty too.
    EXPECT_FALSE(refB);
    EXPECT_FALSE(refR);
    EXPECT_EQ(engine().FindActive("B"), nullptr);
    engine().DestroyNow(refA.Get());  // none: harmless

    zv::Node* d = engine().CreateNode("D");
    zv::Ref<zv::Node> refD = d;
    engine().DestroyNow(d);
    EXPECT_FALSE(refD);  // at once
    EXPECT_EQ(engine().FindActive("D"), nullptr);
    engine().RunFrame();
}

TEST_F(EngineTest, CloneCopiesTemplateAndRemapsInnerReferences) {
    EmptyScene();
    zv::Node* outside = engine().CreateNode("Outside");
    zv::Node* t = engine().CreateNode("Apple");
    t->SetLocalPosition({1, 2, 3});
    t->SetLocalScale({2, 2, 2});
    zv::Node* leaf = engine().CreateNode("Leaf", t);
    auto* h = t->AddComponent<Holder>();
    h->inner = leaf;
    h->outer = outside;
    zv::Node* parent = engine().CreateNode("Parent");
    // The offset tells local from world placement: a clone that kept its world position would get
    // the local position (-9, 2, 3).
    parent->SetLocalPosition({10, 0, 0});

    zv::Node* copy = engine().Clone(t, parent);
    EXPECT_EQ(copy->name, "Apple(Clone)");
    EXPECT_EQ(copy->Parent(), parent);
    EXPECT_EQ(copy->LocalPosition(), glm::vec3(1, 2, 3));  // local values kept
    EXPECT_EQ(copy->LocalScale(), glm::vec3(2, 2, 2));
    ASSERT_NE(copy->FindChild("Leaf"), nullptr);
    EXPECT_NE(copy->FindChild("Leaf"), leaf);
    // A reference into the copied subtree points into the copy; one outside stays.
    EXPECT_EQ(copy->GetComponent<Holder>()->inner.Get(), copy->FindChild("Leaf"));
    EXPECT_EQ(copy->GetComponent<Holder>()->outer.Get(), outside);
}

TEST_F(EngineTest, RootsMovedToTheSurvivingSceneDuringLoadDoNotHideOthers) {
    // The first root moves itself out of the scene while the scene comes alive; the roots
    // after it must still be created.
    ASSERT_TRUE(engine().Scenes().LoadFromText("S", R"({"nodes": [
        {"name": "K", "components": [{"type": "Keeper"}]},
        {"name": "A", "components": [{"type": "Recorder", "tag": "a"}]},
        {"name": "B", "components": [{"type": "Recorder", "tag": "b"}]}]})"));
    // If the walk used plain indices, K's departure would move A into slot 0 and the walk would go
    // on at slot 1 with B, leaving A without its callbacks.
    EXPECT_EQ(Calls(), (Strings{"a:create", "a:enable", "b:create", "b:enable"}));
    EXPECT_EQ(engine().PersistentScene().FindRoot("K")->name, "K");
}
