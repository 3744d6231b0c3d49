/*
 * Runs component coroutines against the engine's frame clock and checks the frame in which their
 * steps resume. The sequences report through Mark, which writes entries such as b@1, the step and
 * the frame number, to the component's log and to the list behind Calls(). The fixture gives each
 * test an empty scene with one Runner on node N. Frames count from 0 and last 0.1 s, so waits in
 * seconds convert straight to frame numbers.
 */
#include "EngineFixture.h"
#include "platform/core/Registry.h"

namespace {

class Runner : public zv::Component {
    ZV_COMPONENT(Runner)
  public:
    std::vector<std::string> log;
    bool flag = false;
    int calls = 0;
    std::string lastArg;

    void Mark(const std::string& s) {
        log.push_back(s + "@" + std::to_string(zv::Time::Frame()));
        // The second copy outlives the component, so a test can still count entries after the node
        // has been destroyed.
        Calls().push_back(log.back());
    }

    zv::Sequence Zero() {
        Mark("a");
        co_await zv::Wait(0);
        Mark("b");
        co_await zv::Wait(-1);
        Mark("c");
    }
    zv::Sequence Seconds(float s) {
        Mark("start");
        co_await zv::Wait(s);
        Mark("done");
    }
    zv::Sequence EndFrame() {
        Mark("before");
        co_await zv::EndOfFrame();
        Mark(zv::Engine::Get().InEndOfFrame() ? "end" : "not-end");
    }
    zv::Sequence Child() {
        Mark("child1");
        co_await zv::Wait(0.2);
        Mark("child2");
    }
    zv::Sequence Parent() {
        Mark("parent1");
        co_await Child();
        Mark("parent2");
    }
    zv::Sequence Cond() {
        auto raised = [this] { return flag; };
        co_await zv::Until(raised);
        Mark("cond");
    }
    std::shared_ptr<int> token = std::make_shared<int>(0);
    long countAfterWait = 0;
    zv::Sequence HoldsACapture() {
        auto local = token;
        auto set = [local] { return *local == 1; };  // a capture that must be released once
        co_await zv::Until(set);
        // Read while local and set are still alive: with the member that makes at least 3 owners.
        // Once the sequence ends they are gone and the count must be back to 1.
        countAfterWait = token.use_count();
    }
    zv::Sequence Forever() {
        while (true) {
            // Waits before the first Mark, so starting this logs nothing until the next frame.
            co_await zv::NextFrame();
            Mark("tick");
        }
    }
    zv::Sequence StopsItself() {
        Mark("self1");
        // Ends this run too, but only at its next co_await. Forever is started after the stop, so
        // it isn't caught by it.
        StopAllSequences();
        StartSequence("Forever", Forever());
        co_await zv::NextFrame();
        Mark("self2");  // never: this run was stopped
    }
    zv::Sequence Throws() {
        // The wait puts the throw inside a later frame rather than in the StartSequence call.
        co_await zv::NextFrame();
        throw std::runtime_error("table missing");
    }
    void Ping() { ++calls; }
    void Echo(std::string s) { lastArg = s; }
};
// Lets these be named by a string, as CallLater and the StartSequence call that passes a Value do.
ZV_REGISTER(Runner, ZV_OP(Ping) ZV_OP(Echo) ZV_OP(Seconds))

}  // namespace

class SequenceTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        EmptyScene();
        node = engine().CreateNode("N");
        r = node->AddComponent<Runner>();
    }
    zv::Node* node = nullptr;
    Runner* r = nullptr;
    using S = std::vector<std::string>;
};

TEST_F(SequenceTest, ZeroOrNegativeWaitLastsUntilNextFrame) {
    r->StartSequence("Zero", r->Zero());
    EXPECT_EQ(r->log, (S{"a@0"}));  // first step inside the call
    engine().RunFrame();
    engine().RunFrame();
    EXPECT_EQ(r->log, (S{"a@0", "b@1", "c@2"}));
}

TEST_F(SequenceTest, SecondsCountEngineTime) {
    // 10 fps: 0.35 s ends at the first frame whose time reaches it (frame 4, t = 0.4).
    r->StartSequence("Seconds", r->Seconds(0.35f));
    engine().RunFrames(3);
    EXPECT_EQ(r->log.size(), 1u);
    engine().RunFrame();
    EXPECT_EQ(r->log.back(), "done@4");
    // Exactly on a frame boundary: 0.3 s from t = 0.4 ends at t = 0.7.
    r->log.clear();
    // 0.3f is slightly more than 0.3 when widened to double, so a comparison with no tolerance
    // could end one frame late, at 8.
    r->StartSequence("Seconds", r->Seconds(0.3f));
    engine().RunFrames(3);
    EXPECT_EQ(r->log.back(), "done@7");
}

TEST_F(SequenceTest, EndOfFrameResumesInTheSameFrame) {
    engine().RunFrame();
    // Frame 1 is already over, so the next end of frame is that of frame 2.
    r->StartSequence("EndFrame", r->EndFrame());
    engine().RunFrame();
    EXPECT_EQ(r->log, (S{"before@1", "end@2"}));
}

TEST_F(SequenceTest, NestedSequenceRunsAtOnceAndResumesParent) {
    r->StartSequence("Parent", r->Parent());
    EXPECT_EQ(r->log, (S{"parent1@0", "child1@0"}));
    engine().RunFor(0.2);
    // Child's 0.2 s end at frame 2, and the parent goes on in that same frame with no extra wait.
    EXPECT_EQ(r->log, (S{"parent1@0", "child1@0", "child2@2", "parent2@2"}));
}

TEST_F(SequenceTest, ConditionIsCheckedAtOnceThenEachFrame) {
    r->flag = true;
    r->StartSequence("Cond", r->Cond());
    EXPECT_EQ(r->log, (S{"cond@0"}));
    r->flag = false;
    r->StartSequence("Cond", r->Cond());
    engine().RunFrames(2);
    r->flag = true;
    engine().RunFrame();
    EXPECT_EQ(r->log.back(), "cond@3");
}

TEST_F(SequenceTest, StopByNameStopAllAndStopOnDestroyOrDeactivate) {
    r->StartSequence("A", r->Forever());
    r->StartSequence("B", r->Forever());
    r->StopSequence("A");
    EXPECT_FALSE(r->IsSequenceRunning("A"));
    EXPECT_TRUE(r->IsSequenceRunning("B"));
    engine().RunFrame();
    EXPECT_EQ(r->log, (S{"tick@1"}));
    node->SetActive(false);
    EXPECT_FALSE(r->IsSequenceRunning("B"));
    node->SetActive(true);
    r->StartSequence("C", r->Forever());
    const std::size_t before = Calls().size();
    engine().DestroyNow(node);
    engine().RunFrames(2);  // the component is gone: its sequence with it
    EXPECT_EQ(Calls().size(), before);
}

TEST_F(SequenceTest, SequenceThatStopsAllIncludingItselfEndsThere) {
    r->StartSequence("Self", r->StopsItself());
    engine().RunFrames(2);
    EXPECT_EQ(r->log, (S{"self1@0", "tick@1", "tick@2"}));
}

TEST_F(SequenceTest, ErrorEndsTheSequenceNotTheApp) {
    r->StartSequence("Throws", r->Throws());
    // The first frame throws; the second shows that the engine still runs.
    engine().RunFrames(2);
    EXPECT_FALSE(r->IsSequenceRunning("Throws"));
    EXPECT_TRUE(zv::Log::Contains("table missing"));
}

TEST_F(SequenceTest, StartedByNameWithArgument) {
    r->StartSequence("Seconds", zv::Value(0.1));
    engine().RunFrame();
    EXPECT_EQ(r->log, (S{"start@0", "done@1"}));
}

TEST_F(SequenceTest, DelayedCallsRunByNameAndCancelTogether) {
    r->CallLater("Ping", 0.5);
    r->CallLater("Echo", 0.0, "hi");  // next frame
    r->StartSequence("A", r->Forever());
    engine().RunFrame();
    EXPECT_EQ(r->lastArg, "hi");
    // Time goes from 0.1 to 0.4 s, short of the 0.5 s that Ping waits for; the next 0.2 s pass it.
    engine().RunFor(0.3);
    EXPECT_EQ(r->calls, 0);
    engine().RunFor(0.2);
    EXPECT_EQ(r->calls, 1);
    r->CallLater("Ping", 0.5);
    r->CallLater("Ping", 0.7);
    r->StopAllSequences();  // does not touch delayed calls
    EXPECT_TRUE(r->IsCallPending("Ping"));
    r->CancelCalls();  // does not touch sequences
    r->StartSequence("A", r->Forever());
    r->CancelCalls();
    EXPECT_TRUE(r->IsSequenceRunning("A"));
    // Long enough for both cancelled calls, due after 0.5 and 0.7 s, so a count still at 1 shows
    // that neither ran.
    engine().RunFor(1.0);
    EXPECT_EQ(r->calls, 1);
}

TEST_F(SequenceTest, ConditionCapturesAreReleasedExactlyOnce) {
    r->StartSequence("Hold", r->HoldsACapture());
    engine().RunFrame();
    *r->token = 1;
    engine().RunFrame();
    EXPECT_GE(r->countAfterWait, 2);  // the member and the sequence's own copies
    EXPECT_EQ(r->token.use_count(), 1);  // all of them released, none twice
}
