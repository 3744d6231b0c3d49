// What the mixer would send to the speakers, read through the silent device's pull API.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "AudioTestUtil.h"
#include "platform/audio/AudioOutput.h"
#include "platform/base/Log.h"

namespace zv {
namespace {

constexpr int kDeviceRate = 48000;

std::vector<float> Pull(AudioOutput& out, int frames) {
    std::vector<float> buf(2 * static_cast<std::size_t>(frames), -9.0f);
    EXPECT_TRUE(out.Pull(buf.data(), frames));
    return buf;
}

AudioClipPtr Ramp(const std::string& name, int frames, int rate, int channels = 1) {
    std::vector<float> s(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<std::size_t>(i * channels + c)] =
                (c == 0 ? 1.0f : -1.0f) * static_cast<float>(i) / static_cast<float>(frames);
    return std::make_shared<AudioClip>(name, rate, channels, std::move(s));
}

class MixerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetStderr(false);
        out_ = AudioOutput::Open({.backend = AudioBackend::Silent, .sampleRate = kDeviceRate});
    }
    void TearDown() override { Log::SetStderr(true); }

    std::unique_ptr<AudioOutput> out_;
};

TEST_F(MixerTest, CatalogueItemIsHeardAtItsCombinedVolumeUntilItEnds) {
    ASSERT_TRUE(out_->IsSilent());
    AudioSystem audio(out_.get());
    CatalogueDesc desc;
    desc.name = "EN_AudioController";
    ItemDesc item = test::Item("Tone", {"tone"});
    item.volume = 0.5f;
    item.variants[0].volume = 0.8f;
    desc.categories.push_back({"Voice", 1.0f, {item}});
    const int frames = kDeviceRate / 10;  // 0.1 s
    AudioCatalogue cat(audio, desc,
                       AudioCatalogue::ClipMap{{"tone", Ramp("tone", frames, kDeviceRate)}});
    cat.SetMasterVolume(0.5f);

    audio.Play("Tone", {.volume = 0.5f});  // 0.5 * 0.8 * 0.5 * 0.5 = 0.1
    std::vector<float> buf = Pull(*out_, 1000);
    for (int i : {0, 1, 500, 999}) {
        const float expected = 0.1f * static_cast<float>(i) / frames;
        EXPECT_NEAR(buf[2 * i], expected, 1e-6) << i;
        EXPECT_NEAR(buf[2 * i + 1], expected, 1e-6) << i;  // mono goes to both sides
    }

    // When engine time passes its end the voice is gone even if the device lagged.
    audio.Update(0.1);
    EXPECT_EQ(out_->GetMixer().ActiveVoices(), 0u);
    buf = Pull(*out_, 64);
    EXPECT_EQ(buf, std::vector<float>(128, 0.0f));
}

TEST_F(MixerTest, ClipsAtOtherRatesAreResampledAndStereoKeepsItsSides) {
    Mixer& mixer = out_->GetMixer();
    // 24 kHz into 48 kHz: every other output frame falls halfway between two input frames.
    AudioClipPtr stereo = Ramp("st", 100, kDeviceRate / 2, 2);
    ASSERT_NE(mixer.Start({.clip = stereo}), 0u);
    std::vector<float> buf = Pull(*out_, 210);
    EXPECT_NEAR(buf[2 * 10], 5.0f / 100, 1e-6);       // input frame 5, left
    EXPECT_NEAR(buf[2 * 11], 5.5f / 100, 1e-6);       // halfway to frame 6
    EXPECT_NEAR(buf[2 * 11 + 1], -5.5f / 100, 1e-6);  // right side is the negative ramp
    EXPECT_EQ(buf[2 * 205], 0.0f);                    // 100 input frames last 200 output frames
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
}

TEST_F(MixerTest, OffsetLoopAndChannelVolumes) {
    Mixer& mixer = out_->GetMixer();
    AudioClipPtr ramp = Ramp("r", 100, kDeviceRate);
    mixer.SetMasterVolume(0.5f);
    mixer.SetChannelVolume(MixChannel::Music, 0.5f);
    // Music from 0.5 ms in (frame 24), looping round to frame 0 after frame 99.
    VoiceId music = mixer.Start({.clip = ramp,
                                 .gain = 1.0f,
                                 .offset = 24.0 / kDeviceRate,
                                 .loop = true,
                                 .channel = MixChannel::Music});
    std::vector<float> buf = Pull(*out_, 200);
    EXPECT_NEAR(buf[0], 0.25f * 24 / 100, 1e-6);
    EXPECT_NEAR(buf[2 * 76], 0.0f, 1e-6);  // wrapped
    EXPECT_NEAR(buf[2 * 77], 0.25f * 1 / 100, 1e-6);
    EXPECT_TRUE(mixer.IsActive(music));

    mixer.SetPaused(music, true);
    EXPECT_EQ(Pull(*out_, 8), std::vector<float>(16, 0.0f));
    mixer.SetPaused(music, false);
    mixer.Stop(music);
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
}

TEST_F(MixerTest, FadeOutReachesSilenceAndLoudSumsAreClamped) {
    Mixer& mixer = out_->GetMixer();
    auto loud = std::make_shared<AudioClip>("loud", kDeviceRate, 1, std::vector<float>(4800, 0.8f));
    VoiceId a = mixer.Start({.clip = loud, .loop = true});
    mixer.Start({.clip = loud});
    std::vector<float> buf = Pull(*out_, 4);
    EXPECT_EQ(buf[0], 1.0f);

    mixer.StopAll();
    a = mixer.Start({.clip = loud, .loop = true});
    mixer.FadeOut(a, 100.0 / kDeviceRate);
    buf = Pull(*out_, 200);
    EXPECT_GT(buf[0], buf[2 * 50]);
    EXPECT_NEAR(buf[2 * 50], 0.8f * 0.5f, 0.01f);
    EXPECT_EQ(buf[2 * 150], 0.0f);
    EXPECT_FALSE(mixer.IsActive(a));
}

TEST_F(MixerTest, PauseAllAndCatalogueVolumeReachTheVoices) {
    AudioSystem audio(out_.get());
    CatalogueDesc desc;
    desc.name = "Music";
    desc.categories.push_back({"Music", 1.0f, {test::Item("BackgroundMusic", {"bg"}, true)}});
    AudioCatalogue cat(
        audio, desc,
        AudioCatalogue::ClipMap{{"bg", std::make_shared<AudioClip>(
                                           "bg", kDeviceRate, 1, std::vector<float>(4800, 0.5f))}});
    audio.PlayMusic("BackgroundMusic");
    EXPECT_FLOAT_EQ(Pull(*out_, 1)[0], 0.5f);
    cat.SetMasterVolume(0.5f);  // the settings slider
    std::vector<float> buf = Pull(*out_, 1000);
    EXPECT_FLOAT_EQ(buf[2 * 999], 0.25f);
    audio.PauseAll();
    EXPECT_EQ(Pull(*out_, 4), std::vector<float>(8, 0.0f));
    audio.ResumeAll();
    EXPECT_FLOAT_EQ(Pull(*out_, 1)[0], 0.25f);
}

// A headless run records what would have been heard, in step with engine time.
TEST_F(MixerTest, CaptureFollowsEngineTime) {
    std::vector<float> heard;
    out_->SetCapture([&heard](const float* stereo, int frames) {
        heard.insert(heard.end(), stereo, stereo + 2 * frames);
    });
    AudioSystem audio(out_.get());
    CatalogueDesc desc;
    desc.name = "EN_AudioController";
    desc.categories.push_back({"Voice", 1.0f, {test::Item("Beep", {"beep"})}});
    AudioCatalogue cat(audio, desc,
                       AudioCatalogue::ClipMap{
                           {"beep", std::make_shared<AudioClip>("beep", kDeviceRate / 2, 1,
                                                                std::vector<float>(2400, 0.5f))}});
    audio.Play("Beep", {.delay = 0.5});  // heard from 0.5 s to 0.6 s
    for (int frame = 1; frame <= 30; ++frame) audio.Update(frame / 30.0);  // 1 s at 30 fps

    ASSERT_EQ(heard.size(), 2u * kDeviceRate);
    auto firstLoud = [&](std::size_t from) {
        for (std::size_t i = from; i < heard.size() / 2; ++i)
            if (heard[2 * i] > 0.25f) return i;
        return heard.size();
    };
    auto firstQuiet = [&](std::size_t from) {
        for (std::size_t i = from; i < heard.size() / 2; ++i)
            if (heard[2 * i] == 0.0f) return i;
        return heard.size();
    };
    const std::size_t on = firstLoud(0);
    const std::size_t off = firstQuiet(on);
    EXPECT_NEAR(static_cast<double>(on) / kDeviceRate, 0.5, 0.001);
    EXPECT_NEAR(static_cast<double>(off) / kDeviceRate, 0.6, 0.001);
    EXPECT_EQ(firstLoud(off), heard.size());
}

TEST_F(MixerTest, DecodedClipsStayWithinTheCacheLimitAndAPlayingOneKeepsItsSamples) {
    // Clips of a pack decode on first use; a hostile or merely large pack must not keep all of
    // them decoded. Each clip here decodes to 400 kB of a level of its own.
    constexpr int kFrames = 100'000;
    const std::size_t limit = DecodedClipCache::LimitBytes();
    DecodedClipCache::SetLimitBytes(1'000'000);
    std::vector<int> decodes(5, 0);
    std::vector<AudioClipPtr> clips;
    for (int k = 0; k < 5; ++k)
        clips.push_back(std::make_shared<AudioClip>(
            "c" + std::to_string(k), kDeviceRate, 1, kFrames, [k, &decodes] {
                ++decodes[static_cast<std::size_t>(k)];
                return std::vector<float>(kFrames, 0.1f * static_cast<float>(k + 1));
            }));
    auto use = [&](int k) { return clips[static_cast<std::size_t>(k)]->Samples(); };
    Mixer& mixer = out_->GetMixer();
    const VoiceId playing = mixer.Start({.clip = clips[4]});  // decoded, held by the voice
    use(0);
    use(1);
    use(0);  // 1 is now the least recently used
    use(2);
    EXPECT_LE(DecodedClipCache::Bytes(), 1'000'000u);
    EXPECT_TRUE(clips[0]->IsDecoded());
    EXPECT_FALSE(clips[1]->IsDecoded());
    EXPECT_TRUE(clips[2]->IsDecoded());
    use(1);  // decoded again
    EXPECT_EQ(decodes, (std::vector<int>{1, 2, 1, 0, 1}));
    // Out of the cache long ago, the playing clip still sounds at its own level.
    const std::vector<float> buf = Pull(*out_, 100);
    EXPECT_TRUE(mixer.IsActive(playing));
    EXPECT_NEAR(buf[100], 0.5f, 1e-4f);
    clips.clear();  // destroyed clips leave the cache
    EXPECT_EQ(DecodedClipCache::Bytes(), 0u);
    mixer.StopAll();
    DecodedClipCache::SetLimitBytes(limit);
}

TEST(AudioOutputTest, SdlWithoutADeviceFallsBackToSilent) {
    Log::SetStderr(false);
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto out = AudioOutput::Open({.backend = AudioBackend::Sdl});
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->IsSilent());
    EXPECT_TRUE(Log::Contains("sound is silent"));
    Log::SetStderr(true);
}

// SDL's dummy driver runs the real device thread without sound hardware.
TEST(AudioOutputTest, SdlDeviceThreadDrainsVoices) {
    Log::SetStderr(false);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto out = AudioOutput::Open({.backend = AudioBackend::Sdl, .sampleRate = 44100});
    ::unsetenv("SDL_AUDIODRIVER");
    Log::SetStderr(true);
    if (out->IsSilent()) GTEST_SKIP() << "SDL dummy audio driver not available";
    EXPECT_EQ(out->Backend(), AudioBackend::Sdl);
    float unused[2];
    EXPECT_FALSE(out->Pull(unused, 1));  // the device pulls by itself
    Mixer& mixer = out->GetMixer();
    auto clip = std::make_shared<AudioClip>("short", 8000, 1, std::vector<float>(400, 0.1f));
    ASSERT_NE(mixer.Start({.clip = clip}), 0u);
    for (int i = 0; i < 200 && mixer.ActiveVoices() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(mixer.ActiveVoices(), 0u);
}

}  // namespace
}  // namespace zv
