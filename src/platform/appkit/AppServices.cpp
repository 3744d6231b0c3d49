#include "platform/appkit/AppServices.h"

#include <sys/stat.h>

#include "platform/appkit/Monkey.h"
#include "platform/ar/VirtualCamera.h"
#include "platform/arscene/ArRuntime.h"
#include "platform/arscene/LiveBackend.h"
#include "platform/arscene/ScriptedBackend.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Screen.h"
#include "platform/base/Text.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/core/Camera.h"
#include "platform/display/DisplaySystem.h"
#include "platform/display/Renderers.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/Particles.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/sound/SoundEngine.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace zv {

namespace {

// Keys and the mouse move the virtual camera's cards: 1-9 and 0 toggle cards 1-10, P the puzzle
// card; the arrows move the card shown last, T and G tilt it, and while M is held it follows
// the pointer (the pointer alone belongs to the UI and the 3-D objects).
class VirtualCameraKeys : public System {
  public:
    explicit VirtualCameraKeys(Engine& engine) : engine_(engine) { engine_.AddSystem(this); }
    ~VirtualCameraKeys() override {
        if (Engine::Exists() && &Engine::Get() == &engine_) engine_.RemoveSystem(this);
    }
    void PreUpdate() override {
        auto* rt = ArRuntime::Instance();
        auto* live = rt ? dynamic_cast<LiveBackend*>(&rt->Backend()) : nullptr;
        VirtualCamera* vc = live ? live->Virtual() : nullptr;
        if (!vc) return;
        for (int d = 0; d <= 9; ++d) {
            const Key k = static_cast<Key>(static_cast<int>(Key::Digit0) + d);
            if (!Input::KeyDown(k)) continue;
            const int number = d == 0 ? 10 : d;
            const std::string name =
                (number < 10 ? "target1_0" : "target1_") + std::to_string(number);
            Toggle(*vc, name);
        }
        if (Input::KeyDown(Key::P)) Toggle(*vc, "puzzle");
        if (!last_.empty() && vc->IsShown(last_)) {
            auto p = vc->Placement(last_);
            if (p) {
                double dx = 0, dy = 0, tilt = 0;
                if (Input::KeyHeld(Key::Left)) dx -= 0.02;
                if (Input::KeyHeld(Key::Right)) dx += 0.02;
                if (Input::KeyHeld(Key::Up)) dy -= 0.02;
                if (Input::KeyHeld(Key::Down)) dy += 0.02;
                if (Input::KeyHeld(Key::T)) tilt += 1.0;
                if (Input::KeyHeld(Key::G)) tilt -= 1.0;
                if (dx != 0 || dy != 0 || tilt != 0)
                    vc->MoveCard(last_, p->x + dx, p->y + dy, p->tiltDegrees + tilt);
            }
            if (Input::KeyHeld(Key::M)) {
                const glm::vec2 pos = Input::PointerPosition();
                const float sx = 640.0f / static_cast<float>(Screen::Width());
                const float sy = 480.0f / static_cast<float>(Screen::Height());
                vc->DragTo(pos.x * sx, (static_cast<float>(Screen::Height()) - pos.y) * sy);
            }
        }
    }

  private:
    void Toggle(VirtualCamera& vc, const std::string& name) {
        if (vc.IsShown(name)) {
            vc.HideCard(name);
        } else {
            vc.ShowCard(name);
            last_ = name;
        }
    }
    Engine& engine_;
    std::string last_;
};

}  // namespace

std::unique_ptr<ArBackend> AppServices::MakeArBackend(std::string spec, bool headless) {
    if (spec.empty()) {
        // A webcam when there is one; headless runs never grab a real device.
        struct stat st;
        spec = (!headless && ::stat("/dev/video0", &st) == 0) ? "0" : "virtual";
    }
    if (spec == "scripted") return std::make_unique<ScriptedBackend>();
    auto live = std::make_unique<LiveBackend>(spec);
    // A webcam that is not there or a video that cannot be read: the virtual camera instead,
    // so the child still sees the cards.
    if (spec != "virtual" && !(live->Ok() && live->Open())) {
        Log::Warning("camera \"" + spec + "\" is not usable; using the virtual camera");
        live = std::make_unique<LiveBackend>("virtual");
    }
    return live;
}

AppServices::AppServices(Engine& engine, const AppServicesOptions& options) : engine_(engine) {
    LinkInput();
    LinkDisplay();  // the drawing components exist in scenes even without a window
    LinkCapture();
    input_ = std::make_unique<InputSystem>(engine);
    physics_ = std::make_unique<PhysicsSystem>(engine);
    ui_ = std::make_unique<UiSystem>(engine);
    sound_ = std::make_unique<SoundEngine>(engine, options.headless);
    ar_ = std::make_unique<ArRuntime>(engine, MakeArBackend(options.camera, options.headless));
    if (!options.record.empty()) {
        if (auto* live = dynamic_cast<LiveBackend*>(&ar_->Backend()))
            live->Record(options.record);
        else
            Log::Warning("--record needs a camera; the scripted tracker has no pictures");
    }
    keys_ = std::make_unique<VirtualCameraKeys>(engine);
    UiSystem* ui = ui_.get();
    Input::SetUiHandler([ui](const PointerState& p) {
        UiPointer u;
        u.position = p.position;
        u.down = p.down;
        u.held = p.held;
        u.up = p.up;
        return ui->HandlePointer(u);
    });
    ConnectAutomation();
    if (options.display) {
        WindowOptions wo;
        wo.width = options.width;
        wo.height = options.height;
        wo.fullscreen = options.fullscreen;
        wo.headless = options.headless;
        wo.vsync = false;  // the scenes set their own frame rate
        std::string error;
        window_ = Window::Create(wo, &error);
        if (window_) renderer_ = Renderer::Create(*window_, &error);
        if (renderer_)
            display_ = std::make_unique<DisplaySystem>(engine, window_.get(), *renderer_, *ui_);
        else
            Log::Error("no display: " + error + " (the app runs on without pictures)");
    }
}

AppServices::~AppServices() {
    display_.reset();
    renderer_.reset();
    window_.reset();
    Automation::Hooks() = AutomationHooks{};
    AddMonkeyCommand(nullptr);
    Input::SetUiHandler(nullptr);
    keys_.reset();
    ar_.reset();
    sound_.reset();
    ui_.reset();
    physics_.reset();
    input_.reset();
}

bool AppServices::ScreenPointOf(Node& node, glm::vec2& out) {
    if (auto r = ui_->ScreenRectOf(&node)) {
        out = (r->min + r->max) * 0.5f;
        return true;
    }
    if (Camera* cam = Camera::Main()) {
        const glm::vec3 p = cam->WorldToScreenPoint(node.WorldPosition());
        if (p.z <= 0) return false;
        out = {p.x, p.y};
        return true;
    }
    return false;
}

void AppServices::Tap(glm::vec2 p) {
    Input::Push({InputEventType::PointerMove, p});
    Input::Push({InputEventType::PointerDown, p});
    engine_.RunFrame();
    Input::Push({InputEventType::PointerUp, p});
    engine_.RunFrame();
}

void AppServices::ConnectAutomation() {
    auto& h = Automation::Hooks();
    h.tap = [this](Node& n, std::string& err) {
        if (!n.ActiveInHierarchy()) {
            err = "\"" + n.Path() + "\" is not active";
            return false;
        }
        glm::vec2 p;
        if (!ScreenPointOf(n, p)) {
            err = "\"" + n.Path() + "\" is not on screen";
            return false;
        }
        // A finger would press whatever lies on top: say so rather than press something else.
        if (ui_->ScreenRectOf(&n)) {
            Node* top = ui_->ControlAt(p);
            auto within = [](const Node* inner, const Node* outer) {
                for (const Node* x = inner; x; x = x->Parent())
                    if (x == outer) return true;
                return false;
            };
            if (top && !within(top, &n) && !within(&n, top)) {
                err = "\"" + n.Path() + "\" is covered by \"" + top->Path() + "\"";
                return false;
            }
        }
        Tap(p);
        return true;
    };
    h.drag = [this](Node& from, Node& to, int frames, std::string& err) {
        glm::vec2 a, b;
        if (!ScreenPointOf(from, a) || !ScreenPointOf(to, b)) {
            err = "the drag's ends are not on screen";
            return false;
        }
        Input::Push({InputEventType::PointerMove, a});
        Input::Push({InputEventType::PointerDown, a});
        engine_.RunFrame();
        for (int i = 1; i <= frames; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(frames);
            Input::Push({InputEventType::PointerMove, a + (b - a) * t});
            engine_.RunFrame();
        }
        Input::Push({InputEventType::PointerUp, b});
        engine_.RunFrame();
        return true;
    };
    h.select = [this](Node& n, int index, std::string& err) {
        auto* d = n.GetComponent<Dropdown>();
        if (!d) {
            err = "\"" + n.Path() + "\" is not a dropdown";
            return false;
        }
        d->SetValue(index);
        engine_.RunFrame();
        return true;
    };
    h.slide = [this](Node& n, float v, std::string& err) {
        auto* s = n.GetComponent<Slider>();
        if (!s) {
            err = "\"" + n.Path() + "\" is not a slider";
            return false;
        }
        s->SetValue(v);
        engine_.RunFrame();
        return true;
    };
    h.keyBack = [] {
        Input::Push(InputEvent::KeyDown(Key::Escape));
        Input::Push(InputEvent::KeyUp(Key::Escape));
    };
    h.app = [](bool paused) {
        Input::Push({paused ? InputEventType::AppPaused : InputEventType::AppResumed, {}});
    };
    h.audioPlaying = [] { return Audio::PlayingIds(); };
    h.inspectors.push_back([](Node& n, nlohmann::json& o) {
        if (auto* t = n.GetComponent<Text>()) o["text"] = t->GetText();
        if (auto* i = n.GetComponent<Image>()) o["fill"] = i->GetFillAmount();
        if (auto* s = n.GetComponent<Slider>()) o["value"] = s->GetValue();
        if (auto* d = n.GetComponent<Dropdown>()) o["index"] = d->GetValue();
    });
    h.counters.push_back([this](nlohmann::json& j) {
        j["tweens"] = engine_.Tweens().Count();
        AudioSystem& audio = sound_->Catalogues();
        j["audioObjects"] = audio.Objects().size();
        j["audioPlaying"] = audio.PlayingObjects().size();
        j["catalogues"] = audio.Catalogues().size();
        j["voices"] = sound_->Output() ? sound_->Output()->GetMixer().ActiveVoices() : 0;
        std::size_t effects = 0, playing = 0, particles = 0;
        for (auto* p : engine_.FindComponents<ParticleEffect>(true)) {
            ++effects;
            if (p->IsPlaying()) ++playing;
            if (p->System()) particles += static_cast<std::size_t>(p->System()->Count());
        }
        j["particleEffects"] = effects;
        j["particleEffectsPlaying"] = playing;
        j["particles"] = particles;
        const MonkeyCounts& m = Monkey::Totals();
        j["monkey"] = {
            {"taps", m.taps}, {"drags", m.drags}, {"cards", m.cards}, {"backs", m.backs}};
    });
    AddMonkeyCommand(this);
}

}  // namespace zv
