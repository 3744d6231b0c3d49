// Catalogue contents: variant choice, lookups across live catalogues, and unloading.
#include <gtest/gtest.h>

#include "AudioTestUtil.h"
#include "platform/base/Log.h"

namespace zv {
namespace {

using test::MakeClip;

// Fixture with one AudioSystem per test and the log's stderr output switched off while the test
// runs. Catalogues are locals of the test bodies, so they are destroyed before audio_, which goes
// with the fixture.
class AudioCatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetStderr(false); }
    void TearDown() override { Log::SetStderr(true); }

    // Every clip name listed here has an entry in VariedClips except "gone", and the missing-clip
    // checks depend on that gap.
    static CatalogueDesc VariedDesc() {
        CatalogueDesc desc;
        desc.name = "HB_AudioController";
        desc.categories.push_back(
            {"Voice",
             1.0f,
             {test::Item("RightAnswer-HB", {"r0", "r1", "r2"}, false, PickMode::Random),
              test::Item("Count-HB", {"c0", "c1", "c2"}, false, PickMode::InOrder),
              test::Item("Half-HB", {"r0", "gone"}, false, PickMode::InOrder)}});
        return desc;
    }
    // Each clip has a different length, so a length check alone tells which variant was picked.
    static AudioCatalogue::ClipMap VariedClips() {
        return {{"r0", MakeClip("r0", 1.0)},  {"r1", MakeClip("r1", 1.5)},
                {"r2", MakeClip("r2", 2.0)},  {"c0", MakeClip("c0", 0.5)},
                {"c1", MakeClip("c1", 0.75)}, {"c2", MakeClip("c2", 1.25)}};
    }

    AudioSystem audio_;
};

TEST_F(AudioCatalogueTest, InOrderCyclesAndRandomUsesTheGivenSource) {
    AudioCatalogue cat(audio_, VariedDesc(), VariedClips());
    const AudioItem* counted = audio_.FindItem("Count-HB");
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->LastChosen(), -1);
    // Three variants and four plays: the fourth wraps round to index 0. The clock stands still
    // here, so the order advances with each Play, not with the end of a clip.
    for (int expected : {0, 1, 2, 0}) {
        AudioObjectPtr o = audio_.Play("Count-HB");
        EXPECT_EQ(counted->LastChosen(), expected);
        EXPECT_EQ(o->VariantIndex(), expected);
        EXPECT_EQ(audio_.LastClipName(), "c" + std::to_string(expected));
        EXPECT_DOUBLE_EQ(o->ClipLength(), counted->Variants()[expected].Length());
    }

    // The engine's generator drives random picks; a wild value is kept in range.
    std::vector<int> draws = {2, 0, 1, 7, -3};
    std::vector<int> counts;
    std::size_t next = 0;
    // The callback indexes draws without a bounds check, so there must be at least as many draws
    // as Random plays below: five of each.
    audio_.SetRandom([&](int count) {
        counts.push_back(count);
        return draws[next++];
    });
    const AudioItem* right = audio_.FindItem("RightAnswer-HB");
    // Draws of 2, 0 and 1 are used as they are. 7 becomes 2 and -3 becomes 0, so a wild value is
    // clamped to the nearest valid index; wrapping 7 round three variants would give 1.
    for (int expected : {2, 0, 1, 2, 0}) {
        AudioObjectPtr o = audio_.Play("RightAnswer-HB");
        EXPECT_EQ(right->LastChosen(), expected);
        EXPECT_EQ(o->ClipName(), "r" + std::to_string(expected));
    }
    // Five entries of 3: one draw per play, each asked for with the number of variants.
    EXPECT_EQ(counts, std::vector<int>(5, 3));
}

TEST_F(AudioCatalogueTest, VariantsReadBackWithClipsAndLengths) {
    AudioCatalogue cat(audio_, VariedDesc(), VariedClips());
    const AudioItem* item = audio_.FindItem("RightAnswer-HB");
    ASSERT_TRUE(item);
    ASSERT_EQ(item->Variants().size(), 3u);
    EXPECT_EQ(item->Variants()[1].clipName, "r1");
    EXPECT_EQ(item->Variants()[1].clip->Name(), "r1");
    EXPECT_DOUBLE_EQ(item->Variants()[1].Length(), 1.5);
    EXPECT_EQ(item->Category().Name(), "Voice");
    // Compares addresses, since the item must refer to this very catalogue and not to an equal
    // one.
    EXPECT_EQ(&item->Catalogue(), &cat);

    // A clip the pack lacks is logged; picking it plays nothing but still counts as chosen.
    EXPECT_TRUE(Log::Contains("gone"));
    const AudioItem* half = audio_.FindItem("Half-HB");
    // The first play takes r0 and the second reaches index 1, "gone". That returns null and leaves
    // LastClipName at r0, although LastChosen has moved to 1.
    EXPECT_TRUE(audio_.Play("Half-HB"));
    EXPECT_EQ(audio_.Play("Half-HB"), nullptr);
    EXPECT_EQ(half->LastChosen(), 1);
    EXPECT_EQ(audio_.LastClipName(), "r0");
}

TEST_F(AudioCatalogueTest, LookupSeesEveryLiveCatalogue) {
    auto english = std::make_unique<AudioCatalogue>(audio_, test::BasicDesc("EN_AudioController"),
                                                    test::BasicClips());
    CatalogueDesc hebrewDesc = VariedDesc();
    hebrewDesc.categories[0].items.push_back(test::Item("A", {"r2"}));  // shares an id
    auto hebrew = std::make_unique<AudioCatalogue>(audio_, hebrewDesc, VariedClips());

    EXPECT_EQ(&audio_.FindItem("B")->Catalogue(), english.get());
    EXPECT_EQ(&audio_.FindItem("Count-HB")->Catalogue(), hebrew.get());
    EXPECT_EQ(audio_.FindCatalogue("HB_AudioController"), hebrew.get());
    EXPECT_EQ(&audio_.FindItem("A")->Catalogue(), english.get());  // oldest first by default
    // The order takes effect on catalogues that are already live; nothing is rebuilt between the
    // two lookups of "A".
    audio_.SetLookupOrder(LookupOrder::NewestFirst);
    EXPECT_EQ(&audio_.FindItem("A")->Catalogue(), hebrew.get());
    audio_.SetLookupOrder(LookupOrder::OldestFirst);

    // Destroying a catalogue stops what it was playing and takes its ids away.
    AudioObjectPtr narration = audio_.Play("B");
    AudioObjectPtr music = audio_.PlayMusic("BackgroundMusic");
    // Count-HB belongs to the Hebrew catalogue but waits for a narration from the English one, so
    // it has to be cancelled when that narration is stopped. RightAnswer-HB has no such tie and
    // plays on.
    AudioObjectPtr queued = audio_.PlayAfter("Count-HB", narration);
    AudioObjectPtr other = audio_.Play("RightAnswer-HB");
    english.reset();
    EXPECT_EQ(narration->State(), AudioState::Stopped);
    EXPECT_EQ(music->State(), AudioState::Stopped);
    EXPECT_EQ(queued->State(), AudioState::Stopped);
    EXPECT_EQ(other->State(), AudioState::Playing);
    EXPECT_EQ(audio_.FindItem("B"), nullptr);
    // With the older holder gone, the shared id falls through to the Hebrew catalogue even under
    // OldestFirst.
    EXPECT_EQ(&audio_.FindItem("A")->Catalogue(), hebrew.get());
    EXPECT_EQ(audio_.Catalogues(), std::vector<AudioCatalogue*>{hebrew.get()});
    EXPECT_EQ(audio_.Music(), nullptr);
}

TEST_F(AudioCatalogueTest, DestroyingACatalogueFreesItsClips) {
    int freed = 0;
    // Builds clips whose deleter counts the release. The deleters refer to freed, so it must
    // outlive every clip and is declared before all of them.
    auto counted = [&freed](const std::string& name, double seconds) {
        const auto frames = static_cast<std::size_t>(seconds * test::kRate);
        return AudioClipPtr(new AudioClip(name, test::kRate, 1, std::vector<float>(frames, 0.1f)),
                            [&freed](const AudioClip* clip) {
                                ++freed;
                                delete clip;
                            });
    };
    // A weak reference lets the test look at the clip without adding an owner that would hold back
    // the count.
    std::weak_ptr<const AudioClip> watch;
    AudioObjectPtr held;
    {
        AudioCatalogue::ClipMap clips = {{"a", counted("a", 2.0)},
                                         {"b", counted("b", 1.0)},
                                         {"c", counted("c", 3.0)},
                                         {"bg", counted("bg", 4.0)},
                                         {"j", counted("j", 5.0)}};
        watch = clips["bg"];
        auto cat = std::make_unique<AudioCatalogue>(audio_, test::BasicDesc(), clips);
        clips.clear();  // as the pack reader does once the catalogue exists
        held = audio_.PlayMusic("BackgroundMusic");
        EXPECT_EQ(held->Clip(), watch.lock());
        // The local map is already empty, so a count of 0 shows that the catalogue keeps its clips
        // alive itself.
        EXPECT_EQ(freed, 0);
        // held is still in scope and its music was playing, yet all five clips must go, "bg"
        // included.
        cat.reset();
    }
    EXPECT_EQ(freed, 5);
    EXPECT_TRUE(watch.expired());
    // The caller's handle still reads what it was, without keeping the sound alive.
    EXPECT_EQ(held->ClipName(), "bg");
    EXPECT_DOUBLE_EQ(held->ClipLength(), 4.0);
    EXPECT_EQ(held->Clip(), nullptr);
}

// Uses no fixture because the system has to be destroyed while the catalogue still exists, the
// reverse of the usual order of destruction.
TEST(AudioCatalogueTeardownTest, SystemGoingFirstLeavesTheCatalogueDetached) {
    auto audio = std::make_unique<AudioSystem>();
    AudioCatalogue cat(*audio, test::BasicDesc(), test::BasicClips());
    AudioObjectPtr o = audio->Play("A");
    audio.reset();
    EXPECT_EQ(o->State(), AudioState::Stopped);
    EXPECT_EQ(cat.System(), nullptr);
    // Has no expectation of its own: the call must simply work with no system behind it. Lookups
    // inside the catalogue go on working too.
    cat.SetMasterVolume(0.5f);
    EXPECT_TRUE(cat.FindItem("A"));
}

TEST_F(AudioCatalogueTest, LazyClipsDecodeOnlyWhenPlayedThroughTheMixer) {
    int decodes = 0;
    // The clip is given its frame count, 500, apart from the decoder, so its length is known
    // before any samples exist. The decoder returns the same number of samples.
    auto lazy = std::make_shared<AudioClip>("lazy", test::kRate, 1, 500, [&decodes] {
        ++decodes;
        return std::vector<float>(500, 0.25f);
    });
    CatalogueDesc desc;
    desc.name = "FR_AudioController";
    desc.categories.push_back({"Voice", 1.0f, {test::Item("L", {"lazy"})}});
    AudioCatalogue cat(audio_, desc, AudioCatalogue::ClipMap{{"lazy", lazy}});
    // No output: the length comes from the header and nothing is decoded.
    AudioObjectPtr o = audio_.Play("L");
    // 500 frames at 1000 per second give 0.5 s.
    EXPECT_DOUBLE_EQ(o->ClipLength(), 0.5);
    EXPECT_EQ(decodes, 0);
}

}  // namespace
}  // namespace zv
