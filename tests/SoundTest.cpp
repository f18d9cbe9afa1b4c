// Sound: the synthesiser's files, the sound of each event as the snapshot
// lists it, the M key's choice kept in the store, and several sounds at once
// on a real (if silent) audio device.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ColourTag.h"
#include "app/GameSounds.h"
#include "app/GameState.h"
#include "app/SoundRecipes.h"
#include "engine/SoundPlayer.h"
#include "engine/Sprite.h"
#include "engine/Store.h"
#include "engine/Synth.h"
#include "platform/Snapshot.h"
#include "play/CasualPlay.h"
#include "play/ClassicPlay.h"
#include "play/GamePlayScene.h"
#include "replay/StoredKeys.h"
#include "screens/MainMenuScene.h"
#include "support/GameFixture.h"

using namespace testing_support;

namespace {

std::uint32_t readLE(const std::string& bytes, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Upward zero crossings per second: the pitch of a plain tone.
double pitchOf(const std::vector<std::int16_t>& samples) {
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
    return crossings * static_cast<double>(engine::Synth::kSampleRate) / samples.size();
}

const engine::SoundRecipe& recipe(const char* name) {
    for (const auto& entry : SoundRecipes::all())
        if (std::strcmp(entry.name, name) == 0) return entry.recipe;
    ADD_FAILURE() << "no recipe " << name;
    return SoundRecipes::all().front().recipe;
}

// The "sounds" member of a fresh snapshot, as JSON text.
std::string snapshotSounds() {
    const std::string line = Snapshot::capture();
    const auto at = line.find("\"sounds\": [");
    if (at == std::string::npos) return "<none>";
    const auto start = at + std::strlen("\"sounds\": ");
    return line.substr(start, line.find(']', start) - start + 1);
}

void arrive(PlayField& field, int colour) {
    auto candy = engine::Sprite::create(ColourTag::candyPicture(colour));
    candy->setTag(colour);
    field.monsterMoveFinished(field.addChild(std::move(candy)));
}

}  // namespace

TEST(SynthTest, WritesAPlayableWavOfTheRecipesLength) {
    engine::SoundRecipe r;
    r.tones = {{0.0, 0.1, 440, 440}, {0.05, 0.15, 880, 660, engine::Wave::Noise}};
    const auto samples = engine::Synth::render(r);
    ASSERT_EQ(samples.size(), 4410u);  // 0.2 s at 22050 Hz
    int loudest = 0;
    for (auto s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    EXPECT_NEAR(loudest, 0.6 * 32767, 2);

    const std::string wav = engine::Synth::wavFile(samples);
    ASSERT_EQ(wav.size(), 44 + 2 * samples.size());
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(readLE(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(readLE(wav, 20, 2), 1u);      // PCM
    EXPECT_EQ(readLE(wav, 22, 2), 1u);      // mono
    EXPECT_EQ(readLE(wav, 24, 4), 22050u);  // sample rate
    EXPECT_EQ(readLE(wav, 34, 2), 16u);     // bits
    EXPECT_EQ(readLE(wav, 40, 4), 2 * samples.size());

    // SDL reads it as what it says it is.
    SDL_AudioSpec format;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    ASSERT_NE(SDL_LoadWAV_RW(rw, 1, &format, &buffer, &length), nullptr) << SDL_GetError();
    EXPECT_EQ(format.freq, 22050);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(length, 2 * samples.size());
    SDL_FreeWAV(buffer);

    // Nothing to play is silence, not a division by zero.
    engine::SoundRecipe silent;
    silent.tones = {{0.0, 0.01, 440, 440, engine::Wave::Sine, 0.0}};
    for (auto s : engine::Synth::render(silent)) ASSERT_EQ(s, 0);
    EXPECT_TRUE(engine::Synth::render({}).empty());
}

// The ear tells the colours apart: each catch is higher than the one before.
TEST(SynthTest, CatchSoundsRiseFromGreenToOrange) {
    double previous = 0;
    for (const char* name :
         {SoundRecipes::CatchGreen, SoundRecipes::CatchPurple, SoundRecipes::CatchOrange}) {
        engine::SoundRecipe main = recipe(name);
        main.tones.resize(1);  // the chirp without its overtone
        const double pitch = pitchOf(engine::Synth::render(main));
        EXPECT_GT(pitch, previous * 1.15) << name;
        previous = pitch;
    }
}

class GameSoundTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        GameSounds::start(false, false);
        engine::SoundPlayer::instance().takeLog();
    }
};

TEST_F(GameSoundTest, EachEventIsHeardOnceAndListedInTheNextSnapshot) {
    runScene(CasualPlay::createScene());
    auto* field = screen<CasualPlay>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(snapshotSounds(), "[]");

    for (int colour : {ColourTag::Green, ColourTag::Purple, ColourTag::Orange}) {
        field->setMonsterColour(colour);
        arrive(*field, colour);
    }
    EXPECT_EQ(snapshotSounds(), R"(["catch-green", "catch-purple", "catch-orange"])");
    EXPECT_EQ(snapshotSounds(), "[]");  // each snapshot lists only what is new

    field->setMonsterColour(ColourTag::Green);
    arrive(*field, ColourTag::Purple);  // a life lost, the game goes on
    EXPECT_EQ(snapshotSounds(), R"(["miss"])");

    // Classic ends at the first miss: the miss, then the end of the game.
    runScene(ClassicPlay::createScene());
    arrive(*screen<ClassicPlay>(), ColourTag::Orange);
    steps(1);
    EXPECT_EQ(snapshotSounds(), R"(["miss", "game-over"])");

    // The score panel's button, as every button.
    tapButton("Mainmenu.png");
    EXPECT_EQ(snapshotSounds(), R"(["button"])");
}

TEST_F(GameSoundTest, ACompletedLevelSoundsWithItsPopup) {
    GameState::getInstance()->setLevel(1);
    runScene(GamePlayScene::createScene());
    auto* field = screen<GamePlayScene>();
    field->greenCaught = 20;
    steps(2);
    ASSERT_NE(field->popup, nullptr);
    EXPECT_EQ(snapshotSounds(), R"(["level-complete"])");
    tapButton("continue.png");
    EXPECT_EQ(snapshotSounds(), R"(["button"])");
}

TEST_F(GameSoundTest, TheSoundChoiceIsStoredAndMuteForOneRunIsNot) {
    auto& store = engine::Store::instance();
    runScene(MainMenuScene::createScene());

    GameSounds::setSoundOn(false);
    tapButton("play.png");
    EXPECT_EQ(snapshotSounds(), "[]");
    EXPECT_EQ(store.getInteger(StoredKeys::SoundOff), 1);
    // The four keys of progress are left alone.
    for (const char* key : {StoredKeys::HighScore, StoredKeys::ClassicHighScore,
                            StoredKeys::CasualHighScore, StoredKeys::LevelExplored})
        EXPECT_EQ(store.getInteger(key), 0) << key;

    // The next start reads the choice back.
    engine::SoundPlayer::instance().setMuted(false);
    GameSounds::start(false, false);
    EXPECT_FALSE(GameSounds::isSoundOn());

    GameSounds::toggleMute();
    EXPECT_TRUE(GameSounds::isSoundOn());
    EXPECT_EQ(store.getInteger(StoredKeys::SoundOff), 0);

    // --mute silences this run only.
    GameSounds::start(false, true);
    EXPECT_FALSE(GameSounds::isSoundOn());
    EXPECT_EQ(store.getInteger(StoredKeys::SoundOff), 0);
    GameSounds::setSoundOn(true);
}

// On a device that plays (SDL's dummy driver mixes without a sound card):
// sounds overlap, a full set of channels makes room for the newest, and a
// device that can't be had leaves a game that plays on and still logs.
TEST(SoundPlayerTest, SoundsOverlapOnTheDeviceAndNoDeviceStillLogs) {
    auto& player = engine::SoundPlayer::instance();
    player.setMuted(false);
    const std::string folder = std::string(HUEMUNCH_BUILD_RESOURCES) + "/sounds/";
    const engine::SoundPlayer::Files files = {{"long", folder + "game-over.wav"},
                                              {"short", folder + "button.wav"}};

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(player.openDevice(files));
    player.play("long");
    player.play("long");
    player.play("short");
    EXPECT_EQ(Mix_Playing(-1), 3);
    for (int i = 0; i < 40; ++i) player.play("long");
    EXPECT_EQ(Mix_Playing(-1), Mix_AllocateChannels(-1));
    player.setMuted(true);
    EXPECT_EQ(Mix_Playing(-1), 0);
    player.setMuted(false);
    player.closeDevice();
    player.takeLog();

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(player.openDevice(files));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("huemunch: no sound (", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_FALSE(player.hasDevice());
    player.play("short");
    EXPECT_EQ(player.takeLog(), std::vector<std::string>{"short"});
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// SDL's disk driver writes every buffer the mixer fills into a file, at the
// pace a sound card would take them. A tone started while the game's thread
// is busy for longer than many buffers still comes out whole: the mixing
// goes on beside the game, and no buffer goes out empty in the middle.
TEST(SoundPlayerTest, MixesOnItsOwnThreadWithoutAGapWhileTheGameIsBusy) {
    const std::string dir = testing::TempDir();
    const std::string tonePath = dir + "/huemunch-tone.wav", outPath = dir + "/huemunch-disk.raw";
    engine::SoundRecipe tone;
    tone.tones = {{0.0, 0.6, 330, 330, engine::Wave::Square, 0.5, 0.0, 0.0}};
    const std::vector<std::int16_t> samples = engine::Synth::render(tone);
    {
        std::FILE* f = std::fopen(tonePath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string wav = engine::Synth::wavFile(samples);
        std::fwrite(wav.data(), 1, wav.size(), f);
        std::fclose(f);
    }

    auto& player = engine::SoundPlayer::instance();
    player.setMuted(false);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", outPath.c_str(), 1);
    ASSERT_TRUE(player.openDevice({{"tone", tonePath}}));
    EXPECT_LE(player.bufferMilliseconds(), 12.0);
    EXPECT_GT(player.bufferMilliseconds(), 0.0);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    ASSERT_EQ(format, AUDIO_S16SYS);
    EXPECT_TRUE(rate == 44100 || rate == 48000) << rate;

    player.play("tone");
    // The game's thread busy for longer than the tone, calling nothing.
    const Uint64 until = SDL_GetTicks64() + 800;
    volatile std::uint64_t work = 0;
    while (SDL_GetTicks64() < until) work = work + 1;
    // A little silence after it, so its end is in the file too.
    SDL_Delay(100);
    player.closeDevice();
    player.takeLog();
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::FILE* f = std::fopen(outPath.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::int16_t> out;
    std::int16_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, sizeof buffer[0], 4096, f)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    std::remove(outPath.c_str());
    std::remove(tonePath.c_str());

    // A square wave is never silent for more than a moment while it sounds:
    // from its first sample to its last, every stretch of frames is loud.
    const auto loud = [&](std::size_t frame) {
        for (int c = 0; c < channels; ++c)
            if (std::abs(out[frame * channels + c]) > 1000) return true;
        return false;
    };
    const std::size_t frames = out.size() / channels;
    std::size_t first = 0, last = 0;
    while (first < frames && !loud(first)) ++first;
    ASSERT_LT(first, frames) << "the tone never sounded";
    for (std::size_t i = first; i < frames; ++i)
        if (loud(i)) last = i;
    std::size_t quiet = 0, longestQuiet = 0;
    for (std::size_t i = first; i <= last; ++i) {
        quiet = loud(i) ? 0 : quiet + 1;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    // Half a period of 330 Hz is 67 frames; a square wave is loud in all of it
    // but its edges.
    EXPECT_LT(longestQuiet, 8u);
    EXPECT_NEAR(static_cast<double>(last - first + 1) / rate, 0.6, 0.01);
}
