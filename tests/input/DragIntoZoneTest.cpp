// The pieces working together as the puzzle uses them: a camera looking down at a board, a
// piece picked by the pointer, dragged over the ground by ray casts limited to the ground's
// layer, and answer zones that follow it with their trigger contacts.
#include "EngineFixture.h"
#include "platform/base/Screen.h"
#include "platform/core/Camera.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"

namespace {

using zv::Input;
using zv::InputEvent;

constexpr int kPieces = 8, kGround = 9, kZones = 10;

// Follows the pointer over the ground while pressed.
class Draggable : public zv::Component {
    ZV_COMPONENT(Draggable)
  public:
    void OnPointerDown() override {
        Calls().push_back("grab " + node().name);
        start = node().WorldPosition();
    }
    void OnPointerDrag() override {
        const zv::Ray ray = zv::Camera::Main()->ScreenPointToRay(Input::PointerPosition());
        if (auto hit = zv::Physics::Raycast(ray, zv::Physics::kInfinity, zv::LayerBit(kGround)))
            node().SetWorldPosition(hit->point + glm::vec3(0, 0.5f, 0));
    }
    void OnPointerUp() override {
        Calls().push_back(std::string("drop ") + (rightAnswer ? "right" : "wrong"));
        if (!rightAnswer) node().SetWorldPosition(start);
    }
    glm::vec3 start{0.0f};
    static inline bool rightAnswer = false;
};

// The last zone entered decides; the own piece leaving clears the flag.
class Zone : public zv::Component {
    ZV_COMPONENT(Zone)
  public:
    void OnTriggerEnter(zv::Node& other) override {
        Calls().push_back(node().name + " enter " + other.name);
        Draggable::rightAnswer = node().name == "Target_" + other.name;
    }
    void OnTriggerExit(zv::Node& other) override {
        if (node().name != "Target_" + other.name) return;
        Calls().push_back(node().name + " exit " + other.name);
        Draggable::rightAnswer = false;
    }
};

class DragIntoZoneTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        zv::LinkInput();
        zv::Screen::SetSize(800, 600);
        EmptyScene();
        input_ = std::make_unique<zv::InputSystem>(engine());
        physics_ = std::make_unique<zv::PhysicsSystem>(engine());
        Draggable::rightAnswer = false;

        zv::Node* cam = engine().CreateNode("Camera");
        cam->SetLocalPosition({0, 10, 0});
        cam->SetLocalEuler({90, 0, 0});  // looking down, screen up = world +z
        camera_ = cam->AddComponent<zv::Camera>();
        // The zones lie on the board; only pieces make contact with them.
        zv::Physics::IgnoreLayerCollision(kGround, kZones);
        Box("Ground", {0, 0, 0}, {10, 0.1f, 8}, kGround, false);
        piece_ = Box("Piece", {-3, 0.5f, 0}, {1, 1, 1}, kPieces, false);
        piece_->AddComponent<Draggable>();
        Box("Target_Other", {0, 0.5f, 2}, {1, 1, 1}, kZones, true)->AddComponent<Zone>();
        Box("Target_Piece", {3, 0.5f, 0}, {1, 1, 1}, kZones, true)->AddComponent<Zone>();
    }
    void TearDown() override {
        zv::Physics::ResetLayerCollisions();
        input_.reset();
        physics_.reset();
        Input::SetUiHandler({});
        EngineTest::TearDown();
    }
    zv::Node* Box(const char* name, glm::vec3 pos, glm::vec3 size, int layer, bool trigger) {
        zv::Node* n = engine().CreateNode(name);
        n->SetLocalPosition(pos);
        n->layer = layer;
        auto* c = n->AddComponent<zv::BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return n;
    }
    glm::vec2 ScreenOf(glm::vec3 world) {
        const glm::vec3 s = camera_->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    // Drags along a straight line on the ground in the given number of frames.
    void DragTo(glm::vec3 ground, int frames) {
        const glm::vec2 from = Input::PointerPosition();
        const glm::vec2 to = ScreenOf(ground);
        for (int i = 1; i <= frames; ++i) {
            Input::Push(InputEvent::PointerMove(from + (to - from) * (float(i) / float(frames))));
            engine().RunFrame();
        }
    }
    void Press(glm::vec3 world) {
        Input::Push(InputEvent::PointerMove(ScreenOf(world)));
        Input::Push(InputEvent::PointerDown(ScreenOf(world)));
        engine().RunFrame();
    }
    void Release() {
        Input::Push(InputEvent::PointerUp(Input::PointerPosition()));
        engine().RunFrame();
    }
    std::unique_ptr<zv::InputSystem> input_;
    std::unique_ptr<zv::PhysicsSystem> physics_;
    zv::Camera* camera_ = nullptr;
    zv::Node* piece_ = nullptr;
};

TEST_F(DragIntoZoneTest, PieceDraggedAcrossAWrongZoneThenOntoItsOwnCounts) {
    Press(piece_->WorldPosition());
    EXPECT_EQ(input_->PressedNode(), piece_);
    DragTo({0, 0, 2}, 6);
    DragTo({3, 0, 0}, 6);
    Release();
    const std::vector<std::string> expected = {"grab Piece", "Target_Other enter Piece",
                                               "Target_Piece enter Piece", "drop right"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_NEAR(piece_->WorldPosition().x, 3.0f, 0.05f);
    EXPECT_NEAR(piece_->WorldPosition().y, 0.55f, 1e-3f);
}

TEST_F(DragIntoZoneTest, PieceDraggedThroughItsZoneAndDroppedElsewhereGoesBack) {
    const glm::vec3 start = piece_->WorldPosition();
    Press(start);
    DragTo({3, 0, 0}, 6);
    DragTo({3, 0, -3}, 6);
    Release();
    const std::vector<std::string> expected = {"grab Piece", "Target_Piece enter Piece",
                                               "Target_Piece exit Piece", "drop wrong"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(piece_->WorldPosition(), start);
}

TEST_F(DragIntoZoneTest, OffTheGroundThePieceStaysWhereItWas) {
    Press(piece_->WorldPosition());
    DragTo({-3, 0, 3}, 3);
    const glm::vec3 last = piece_->WorldPosition();
    EXPECT_NEAR(last.z, 3.0f, 0.05f);
    // Past the edge of the board the ground ray misses; the piece waits.
    Input::Push(InputEvent::PointerMove({5, 5}));
    engine().RunFrames(2);
    EXPECT_EQ(piece_->WorldPosition(), last);
    // Straight down from the piece only the ground answers its mask.
    auto below = zv::Physics::Raycast(last, {0, -1, 0}, zv::Physics::kInfinity,
                                      zv::LayerBit(kGround) | zv::LayerBit(kPieces));
    ASSERT_TRUE(below);
    EXPECT_EQ(below->node->name, "Ground");
    Release();
}

}  // namespace
