// Audio sources without a sound device: plays are counted per clip and
// silent; clips come from the scene's "clips" section.
#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/scene.h"
#include "support/engine_fixture.h"

namespace md {
namespace {

// The voices these tests synthesise (the engine itself has none).
void RegisterTestVoices() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterSynthVoice("blip", SynthVoice{"sine", 900, 380, 0.07f, 0.002f, 0.55f, 0.f, {}, 2.f});
  RegisterSynthVoice(
      "arpeggio",
      SynthVoice{"triangle", 0, -1, 0.12f, 0.004f, 0.55f, 0.f, {523, 659, 784, 1047}, 1.f});
}

class AudioTest : public test::EngineTest {
 protected:
  void SetUp() override {
    RegisterTestVoices();
    Audio::ResetCounts();
  }
  void Load(const nlohmann::json& j) {
    std::string err;
    ASSERT_TRUE(engine.LoadSceneFromJson(j, "audio.json", &err)) << err;
  }
  AudioSource* Source(const char* path) { return engine.Find(path)->GetComponent<AudioSource>(); }
};

TEST_F(AudioTest, PlaysAreCountedPerClipAndSilentWithoutADevice) {
  ASSERT_FALSE(Audio::deviceOpen());
  Load(R"({
    "clips": {"Pop": {"synth": "blip", "freq": 700}, "Clear": {"synth": "arpeggio"}},
    "objects": [
      {"name": "Ball", "components": [{"type": "AudioSource", "clip": "Pop", "volume": 0.5}]},
      {"name": "Ball2", "components": [{"type": "AudioSource", "clip": "Pop"}]},
      {"name": "Fanfare", "components": [{"type": "AudioSource", "clip": "Clear", "playOnAwake": true}]},
      {"name": "Mute", "components": [{"type": "AudioSource"}]}
    ]})"_json);
  EXPECT_EQ(Audio::PlayCount("Clear"), 1) << "playOnAwake plays once as the scene wakes";
  AudioSource* ball = Source("/Ball");
  ball->Play();
  ball->Play();  // a restart is a new play
  Source("/Ball2")->Play();
  Source("/Mute")->Play();  // no clip: nothing to count
  EXPECT_EQ(Audio::PlayCount("Pop"), 3);
  EXPECT_EQ(Audio::totalPlays(), 4);
  EXPECT_TRUE(ball->isPlaying());
  ball->Stop();
  EXPECT_FALSE(ball->isPlaying());
  // The synthesised clip is as long as its notes.
  EXPECT_NEAR(AudioClipLibrary::Get().Find("Clear")->length(), 4 * 0.12f, 1e-3f);
  // A played clip ends by itself after its length.
  ball->Play();
  RunFor(0.2);
  EXPECT_FALSE(ball->isPlaying());
}

TEST_F(AudioTest, BadClipDataIsRefusedWithItsName) {
  struct Case {
    const char* clips;
    const char* message;
  };
  const Case cases[] = {
      {R"({"A": {"synth": "laser"}})", "clips.A: synth: expected one of blip"},
      {R"({"A": {"synth": "blip", "freq": -3}})", "clips.A: freq: expected a number"},
      {R"({"A": {"synth": "blip", "pitch": 2}})", "clips.A: unknown key 'pitch'"},
      {R"({"A": {"file": "assets/sounds/none.wav"}})",
       "clips.A: file: 'assets/sounds/none.wav' does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clips);
    nlohmann::json doc = {{"clips", nlohmann::json::parse(c.clips)},
                          {"objects", nlohmann::json::array()}};
    std::string err;
    EXPECT_FALSE(engine.LoadSceneFromJson(doc, "audio.json", &err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // A source naming a clip the scene lacks.
  std::string err;
  EXPECT_FALSE(engine.LoadSceneFromJson(
      R"({"objects": [{"name": "S", "components": [{"type": "AudioSource", "clip": "Nope"}]}]})"_json,
      "audio.json", &err));
  EXPECT_NE(err.find("/S: AudioSource.clip: unknown clip 'Nope'"), std::string::npos) << err;
}

}  // namespace
}  // namespace md
