// The headless driver's script: what it accepts, how it reports what it
// doesn't, and the command line it runs under.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Director.h"
#include "engine/KeyCode.h"
#include "engine/Process.h"
#include "platform/CommandLine.h"
#include "platform/HeadlessDriver.h"
#include "replay/RecordingHeader.h"
#include "replay/Script.h"
#include "platform/ScriptStream.h"
#include "screens/MainMenuScene.h"
#include "support/CaseName.h"
#include "support/GameFixture.h"

namespace {

using Kind = ScriptCommand::Kind;

TEST(ScriptTest, ReadsEveryCommand) {
    const Script script = Script::parse(
        "# a comment line\n"
        "\n"
        "wait 0.5\n"
        "wait 0.01   # rounds to one step\n"
        "wait 0\n"
        "frames 7\r\n"
        "down 1 10 20.5\n"
        "move 1 -3 4\n"
        "up 1 5 6\n"
        "cancel 2 0 0\n"
        "\ttap  100   200\n"
        "key back\n"
        "key backspace\n"
        "key center\n"
        "background\n"
        "foreground\n"
        "snapshot\n"
        "screenshot level-3_a.b\n"
        "autoplay on\n"
        "autoplay off\n"
        "sound off\n"
        "resize 640x480\n");
    ASSERT_TRUE(script.ok()) << script.errors().front().describe();
    const auto& c = script.commands();
    ASSERT_EQ(c.size(), 20u);

    EXPECT_EQ(c[0].kind, Kind::Steps);
    EXPECT_EQ(c[0].line, 3);
    // A second of waiting is 60 steps: 0.5 gives 30, and 0.01 gives 0.6, rounded to 1. A wait of 0
    // is still a command, with no steps.
    EXPECT_EQ(c[0].steps, 30u);
    EXPECT_EQ(c[1].steps, 1u);
    EXPECT_EQ(c[2].steps, 0u);
    EXPECT_EQ(c[3].steps, 7u);
    EXPECT_EQ(c[4].kind, Kind::Down);
    EXPECT_EQ(c[4].touchId, 1);
    EXPECT_FLOAT_EQ(c[4].x, 10);
    EXPECT_FLOAT_EQ(c[4].y, 20.5f);
    EXPECT_EQ(c[5].kind, Kind::Move);
    // Coordinates may be negative, unlike the times, step counts and touch IDs, which the error
    // cases below refuse with a minus sign.
    EXPECT_FLOAT_EQ(c[5].x, -3);
    EXPECT_EQ(c[6].kind, Kind::Up);
    EXPECT_EQ(c[7].kind, Kind::Cancel);
    EXPECT_EQ(c[7].touchId, 2);
    EXPECT_EQ(c[8].kind, Kind::Tap);
    EXPECT_FLOAT_EQ(c[8].x, 100);
    EXPECT_FLOAT_EQ(c[8].y, 200);
    EXPECT_EQ(c[9].keyCode, engine::KeyCode::Back);
    EXPECT_EQ(c[10].keyCode, engine::KeyCode::Backspace);
    EXPECT_EQ(c[11].keyCode, engine::KeyCode::Center);
    EXPECT_EQ(c[12].kind, Kind::Background);
    EXPECT_EQ(c[13].kind, Kind::Foreground);
    EXPECT_EQ(c[14].kind, Kind::Snapshot);
    // Dashes, underscores and dots pass inside a name; a leading dot or a slash is refused, as the
    // error cases below show.
    EXPECT_EQ(c[15].name, "level-3_a.b");
    EXPECT_TRUE(c[16].on);
    EXPECT_FALSE(c[17].on);
    EXPECT_EQ(c[17].line, 20);
    EXPECT_EQ(c[18].kind, Kind::Sound);
    EXPECT_FALSE(c[18].on);
    EXPECT_EQ(c[19].kind, Kind::Resize);
    EXPECT_FLOAT_EQ(c[19].width, 640);
    EXPECT_FLOAT_EQ(c[19].height, 480);
}

TEST(ScriptTest, ReadsTheHeaderBeforeOtherCommands) {
    const Script script = Script::parse(
        "# huemunch, a recorded game\n"
        "rules 0123456789ab\n"
        "frame 720x1280\n"
        "scene LevelScene\n"
        "mode 1\n"
        "level -2\n"
        "mute\n"
        "store level_explored 5\n"
        "store sound_off 1\n"
        "frames 3\n");
    ASSERT_TRUE(script.ok()) << script.errors().front().describe();
    const auto& c = script.commands();
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].kind, Kind::Rules);
    EXPECT_EQ(c[0].name, "0123456789ab");
    EXPECT_EQ(c[1].kind, Kind::Frame);
    EXPECT_FLOAT_EQ(c[1].width, 720);
    EXPECT_FLOAT_EQ(c[1].height, 1280);
    EXPECT_EQ(c[2].name, "LevelScene");
    EXPECT_EQ(c[3].value, 1);
    EXPECT_EQ(c[4].kind, Kind::Level);
    EXPECT_EQ(c[4].value, -2);
    EXPECT_EQ(c[5].kind, Kind::Mute);
    EXPECT_EQ(c[6].kind, Kind::Store);
    EXPECT_EQ(c[6].name, "level_explored");
    EXPECT_EQ(c[6].value, 5);
    EXPECT_EQ(c[7].value, 1);
    // The first eight commands set up the game. "frames 3" is the first that isn't part of the
    // header, and after such a command a header line is refused.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(c[i].isHeader()) << i;
    EXPECT_FALSE(c[8].isHeader());
}

// A game's header as the game writes it reads back as the same header, so its
// replay starts where the game began: insets in fractions of a pixel, the
// random position included.
TEST(ScriptTest, AGamesHeaderReadsBackAsWritten) {
    RecordingHeader written;
    written.rules = "0123456789ab";
    written.width = 1800;
    written.height = 1020;
    // 0.25 and 60.5 are exact in binary, so the exact comparison of the insets below tests how
    // they were written and read, not a rounding of the input.
    written.insets = std::vector<float>{120, 0, 0.25f, 60.5f};
    written.scene = "ClassicPlay";
    written.mode = 2;
    written.level = 0;
    written.store = {{"classic_high_score", 41}, {"sound_off", 1}};
    // Close to, but under, the bound of 250000 that the end of this test goes past.
    written.draws = 246858;
    const Script script = Script::parse(written.text() + "frames 1\n");
    ASSERT_TRUE(script.ok()) << script.errors().front().describe();
    RecordingHeader read;
    for (const ScriptCommand& c : script.commands()) {
        std::string problem;
        // The "frames 1" added behind the header isn't a header line, so it isn't offered to take.
        if (c.isHeader()) {
            EXPECT_TRUE(read.take(c, problem)) << problem;
        }
    }
    // The texts are compared for the header as a whole. The insets and the draws are compared by
    // value as well, as two equal texts could still have lost or rounded the same thing.
    EXPECT_EQ(read.text(), written.text());
    EXPECT_EQ(*read.insets, *written.insets);
    EXPECT_EQ(read.draws, written.draws);

    // One past the bound is refused, with the bound named.
    const Script past = Script::parse("draws 250001\n");
    // The parser accepts 250001, since it is a whole number. The bound is kept by the header's
    // take, so the refusal shows only in what take returns.
    ASSERT_TRUE(past.ok());
    std::string problem;
    EXPECT_FALSE(RecordingHeader().take(past.commands().front(), problem));
    EXPECT_NE(problem.find("past the 250000 draws a day of play can reach"), std::string::npos) << problem;
}

TEST(ScriptTest, KeyNamesMapToEngineCodes) {
    const std::pair<const char*, int> keys[] = {
        {"back", engine::KeyCode::Back},   {"backspace", engine::KeyCode::Backspace},
        {"menu", engine::KeyCode::Menu},   {"enter", engine::KeyCode::Enter},
        {"up", engine::KeyCode::Up},       {"down", engine::KeyCode::Down},
        {"left", engine::KeyCode::Left},   {"right", engine::KeyCode::Right},
        {"center", engine::KeyCode::Center}, {"play", engine::KeyCode::Play},
    };
    // Checked in both directions, so two names in the table can't share one code: the code would
    // give back only one of them.
    for (const auto& [name, code] : keys) {
        EXPECT_EQ(Script::keyCodeFor(name), code) << name;
        EXPECT_EQ(Script::keyNameFor(code), name);  // a recording names keys the same way
    }
    EXPECT_EQ(Script::keyNameFor(engine::KeyCode::None), "");
}

// One bad line, the line number its error must carry, and a part of the message. As only a part is
// looked for, the wording around it is free to change.
struct BadLine {
    const char* text;
    int line;
    const char* says;
};

// The line itself (cut short) names each case in the test list, not its bytes.
void PrintTo(const BadLine& c, std::ostream* os) { *os << std::string_view(c.text).substr(0, 40); }

// A stream that never sends a line end must not make the game hold it all.
const std::string kLongLine = "wait 1 #" + std::string(Script::MaxLineLength, ' ');

class ScriptErrorTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptErrorTest, ReportsTheLineAndRunsNothing) {
    const BadLine& c = GetParam();
    // Good commands before and after: none of them may survive a bad line.
    const Script script = Script::parse(std::string("snapshot\n# note\nwait 1\n") + c.text +
                                        "\nsnapshot\n");
    ASSERT_FALSE(script.ok());
    EXPECT_TRUE(script.commands().empty());
    ASSERT_EQ(script.errors().size(), 1u);
    const ScriptError& e = script.errors().front();
    EXPECT_EQ(e.line, c.line);
    EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
    // A backward search limited to position 0 finds the text at the very start or not at all, so
    // the description has to begin with "script:4: ".
    EXPECT_EQ(e.describe().rfind("script:" + std::to_string(c.line) + ": ", 0), 0u)
        << e.describe();
}

// 9007199254740993 is 2^53 + 1 and 18446744073709551615 is 2^64 - 1: both are refused as too long,
// not rounded or wrapped. "mute" and "rules 0123456789ab" are well formed and fail by their place
// alone, while "mode two" comes too late as well but is reported for its argument. The row with
// kLongLine holds a pointer into that string, so the string has to live as long as the tests.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptErrorTest,
    ::testing::Values(
        BadLine{"jump 3", 4, "unknown command 'jump'"},
        BadLine{"Snapshot", 4, "unknown command"},
        BadLine{"wait", 4, "takes 1 argument"},
        BadLine{"tap 1 2 3", 4, "takes 2 arguments (X Y), got 3"},
        BadLine{"snapshot now", 4, "takes no arguments"},
        BadLine{"down 0 1", 4, "takes 3 arguments"},
        BadLine{"wait -1", 4, "non-negative"},
        BadLine{"wait 1e3", 4, "non-negative"},
        BadLine{"wait .5", 4, "non-negative"},
        BadLine{"wait nan", 4, "non-negative"},
        BadLine{"wait 99999999999999999999", 4, "too long"},
        BadLine{"frames 2.5", 4, "whole number"},
        BadLine{"frames -1", 4, "whole number"},
        BadLine{"frames 9007199254740993", 4, "too long"},
        BadLine{"frames 18446744073709551615", 4, "too long"},
        BadLine{"down -1 0 0", 4, "touch ID"},
        BadLine{"down 0 x 0", 4, "X must be"},
        BadLine{"tap 10 1,5", 4, "Y must be"},
        BadLine{"key escape", 4, "unknown key 'escape'"},
        BadLine{"key BACK", 4, "unknown key"},
        BadLine{"autoplay yes", 4, "on or off"},
        BadLine{"sound loud", 4, "'sound' wants on or off"},
        BadLine{"resize 640", 4, "WxH"},
        BadLine{"resize 0x480", 4, "WxH"},
        BadLine{"screenshot ../up", 4, "screenshot name"},
        BadLine{"screenshot .hidden", 4, "screenshot name"},
        BadLine{"screenshot a/b", 4, "screenshot name"},
        BadLine{"screenshot /tmp/x", 4, "screenshot name"},
        BadLine{kLongLine.c_str(), 4, "longer than 4096 bytes"},
        // the header comes first: after "wait 1" it is too late
        BadLine{"mute", 4, "'mute' belongs to the header"},
        BadLine{"rules 0123456789ab", 4, "'rules' belongs to the header"},
        BadLine{"frame 720", 4, "'frame' wants WxH"},
        BadLine{"mode two", 4, "'mode' wants an integer"},
        BadLine{"level 99999999999", 4, "'level' wants an integer"},
        BadLine{"store level 3", 4, "unknown store key 'level'"},
        BadLine{"store high_score 1.5", 4, "must be an integer"},
        BadLine{"store high_score", 4, "takes 2 arguments (KEY VALUE)"},
        BadLine{"draws 5", 4, "'draws' belongs to the header"},
        BadLine{"insets 1 2 3", 4, "takes 4 arguments (L T R B)"},
        BadLine{"insets 1 2 3 -4", 4, "'insets' wants four numbers of pixels"},
        BadLine{"draws -1", 4, "'draws' wants a whole number"},
        BadLine{"safe-area 1 2 x 4", 4, "'safe-area' wants four numbers of pixels"}),
    testing_support::CaseNames{[](const BadLine& c) { return std::string(c.text); }});

TEST(ScriptTest, ReportsEveryBadLine) {
    const Script script = Script::parse("wait x\nsnapshot\n\nkey nope\n");
    ASSERT_EQ(script.errors().size(), 2u);
    EXPECT_EQ(script.errors()[0].line, 1);
    EXPECT_EQ(script.errors()[1].line, 4);
    EXPECT_TRUE(script.commands().empty());
}

TEST(ScriptTest, UnreadableFileIsAnError) {
    // A folder opens as a stream that reads nothing, which would pass for an
    // empty script.
    for (const char* path : {"/nonexistent/folder/script.txt", "/tmp", "."}) {
        const Script script = Script::load(path);
        ASSERT_FALSE(script.ok()) << path;
        EXPECT_EQ(script.errors().front().line, 0);
        EXPECT_NE(script.errors().front().message.find("can't read"), std::string::npos);
    }
}

// A stream gives each line as it is read: lines across the reads' chunks,
// a last line without its line end, and a too-long line stops it there.
TEST(ScriptStreamTest, ReadsLinesAcrossChunksAndStopsAtATooLongLine) {
    std::string text;
    // The odd commands are waits of 30 steps ending in \r\n, the even ones single frames ending in
    // \n. At 26 and 9 bytes a line, the 3000 lines make 52500 bytes.
    for (int i = 0; i < 3000; ++i) text += i % 2 ? "frames 1\n" : "wait 0.5 # half a second\r\n";
    // The excess is in a comment behind a good command, so the limit has to count the raw line: 9
    // + 4096 = 4105 bytes here.
    const std::string tooLong = "tap 1 2 #" + std::string(Script::MaxLineLength, '-');
    for (const std::string& last : {std::string("snapshot"), tooLong}) {
        SCOPED_TRACE(last.size());
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const std::string all = text + last + "\nsnapshot";  // no line end at the end
        ASSERT_LT(all.size(), 65536u);  // fits in the pipe without a writer thread
        // The test writes the whole text before it reads a byte, so a write larger than the pipe
        // could hold would block with nobody to empty it. Closing this end afterwards lets the
        // stream see the end.
        ASSERT_EQ(::write(fds[1], all.data(), all.size()), static_cast<ssize_t>(all.size()));
        ::close(fds[1]);

        ScriptStream stream(fds[0], "-");
        ScriptCommand command;
        ScriptError error;
        int commands = 0;
        ScriptStream::Result got;
        while ((got = stream.next(command, error)) == ScriptStream::Result::Command) {
            ++commands;
            // Each of the first 3000 lines holds one command, so the count of commands is also the
            // line number.
            EXPECT_EQ(command.line, commands);
            EXPECT_EQ(command.steps, commands % 2 ? 30u : 1u) << commands;
            // Stops short of the last line, which differs between the two passes and is read on
            // its own below.
            if (commands == 3000) break;
        }
        got = stream.next(command, error);
        if (last == tooLong) {
            ASSERT_EQ(got, ScriptStream::Result::Error);
            EXPECT_EQ(error.describe(), "script:3001: the line is longer than 4096 bytes");
        } else {
            ASSERT_EQ(got, ScriptStream::Result::Command);
            EXPECT_EQ(command.kind, Kind::Snapshot);
            // The final "snapshot" has no line end and still counts as a line once the pipe has
            // ended.
            EXPECT_EQ(stream.next(command, error), ScriptStream::Result::Command);
            EXPECT_EQ(command.line, 3002);
        }
        // Nothing more comes after the end, nor after a too-long line: the good "snapshot" behind
        // the long one isn't given.
        EXPECT_EQ(stream.next(command, error), ScriptStream::Result::Nothing);
        ::close(fds[0]);
    }
}

// --- running a script ----------------------------------------------------------------

class ScriptRunTest : public testing_support::GameTest {
protected:
    // The base class sets up the game before a scene can run in it. The scripts below then act on
    // the main menu.
    void SetUp() override {
        GameTest::SetUp();
        testing_support::runScene(MainMenuScene::createScene());
    }
    void run(const char* text) {
        const Script script = Script::parse(text);
        ASSERT_TRUE(script.ok());
        driver.runCommands(script);
    }
    // The count runs on from one run() to the next within a test, so the numbers expected below
    // are sums.
    std::uint64_t steps() const { return engine::Director::instance().stepCount(); }

    HeadlessDriver driver{Options{}};
};

TEST_F(ScriptRunTest, EndingOnKeyBackExitsThroughTheBackKeyRule) {
    try {
        // No step is asked for after the key, so Back acts only if the driver adds one at the end.
        // The exit arrives as an exception, which lets the test check its status and go on.
        run("wait 0.1\nkey back\n");
        ADD_FAILURE() << "the script ended without the Back key acting";
    } catch (const engine::ProcessExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_TRUE(engine::Director::instance().isEnding());
}

TEST_F(ScriptRunTest, InputLeftQueuedAtTheEndGetsOneStep) {
    run("frames 2\nkey menu\n");
    // Two steps asked for and one more for the key still queued: 3.
    EXPECT_EQ(steps(), 3u);
    run("down 0 5 5\nframes 1\n");
    // "frames 1" already takes the touch, so no step is added: 3 + 1 = 4.
    EXPECT_EQ(steps(), 4u);
    run("tap 5 5\nsnapshot\n");
    // The tap brings two steps although the script names none: 4 + 2 = 6.
    EXPECT_EQ(steps(), 6u);
    EXPECT_FALSE(engine::Director::instance().isEnding());
}

// --- the command line ---------------------------------------------------------------

bool parse(std::vector<const char*> args, Options& options, std::string& error) {
    // The parser takes its arguments as main gets them, so the program's name goes in front. The
    // list is passed by value, and the caller's stays as it was.
    args.insert(args.begin(), "huemunch");
    return CommandLine::parse(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(CommandLineTest, ReadsEveryOption) {
    Options o;
    std::string error;
    // A value may begin with a dash: "-" for the script and "-3" for the level stand as arguments
    // of their own and aren't taken for options.
    ASSERT_TRUE(parse({"--frame", "720x1280", "--resources", "/r", "--store", "s.db", "--headless",
                       "--script", "-", "--snapshots", "snap.jsonl", "--screenshots", "shots",
                       "--scene", "LevelScene", "--mode", "2", "--level", "-3", "--autoplay",
                       "--mute", "--record", "game.txt"},
                      o, error))
        << error;
    EXPECT_EQ(o.frame, (engine::Size{720, 1280}));
    EXPECT_EQ(o.resources, "/r");
    EXPECT_EQ(o.store, "s.db");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "-");
    EXPECT_EQ(o.snapshots, "snap.jsonl");
    EXPECT_EQ(o.screenshots, "shots");
    EXPECT_EQ(o.scene, "LevelScene");
    EXPECT_EQ(o.mode, 2);
    EXPECT_EQ(o.level, -3);
    EXPECT_TRUE(o.autoplay);
    EXPECT_TRUE(o.mute);
    EXPECT_EQ(o.record, "game.txt");
    EXPECT_FALSE(o.help);

    // The same with each value after '=', as people type them.
    Options joined;
    ASSERT_TRUE(parse({"--frame=720x1280", "--resources=/r", "--store=s.db", "--headless", "--script=-",
                       "--snapshots=snap.jsonl", "--screenshots=shots", "--scene=LevelScene", "--mode=2",
                       "--level=-3", "--autoplay", "--mute", "--record=game.txt", "--result=r.json"},
                      joined, error))
        << error;
    EXPECT_EQ(joined.frame, o.frame);
    EXPECT_EQ(joined.resources, o.resources);
    EXPECT_EQ(joined.store, o.store);
    EXPECT_EQ(joined.script, o.script);
    EXPECT_EQ(joined.snapshots, o.snapshots);
    EXPECT_EQ(joined.screenshots, o.screenshots);
    EXPECT_EQ(joined.scene, o.scene);
    EXPECT_EQ(joined.mode, o.mode);
    EXPECT_EQ(joined.level, o.level);
    EXPECT_EQ(joined.record, o.record);
    EXPECT_EQ(joined.result, "r.json");

    for (const char* help : {"-h", "--help"}) {
        Options h;
        ASSERT_TRUE(parse({help}, h, error)) << help;
        EXPECT_TRUE(h.help);
    }

    Options defaults;
    ASSERT_TRUE(parse({}, defaults, error));
    EXPECT_EQ(defaults.frame, (engine::Size{960, 640}));
    // The mode is left empty rather than set to a number, so "not given" can be told from a mode
    // that was asked for.
    EXPECT_FALSE(defaults.mode.has_value());
}

struct BadArguments {
    std::vector<const char*> args;
    const char* says;
};

std::string describeArguments(const BadArguments& c) {
    // The arguments without their dashes, but for those that tell cases
    // apart: `-x`, `-720`, `--frame=` and a bare `--`.
    std::string text;
    // "--frame" with "-720x480" becomes "frame minus 720x480 ", and "-hx" becomes "short hx ".
    // gtest refuses two cases of the same name in one suite, so lists that differ only in dashes
    // must still read differently.
    for (std::string_view arg : c.args) {
        // Bare dashes are handled first, since the prefix rules below would leave nothing of "--".
        if (arg == "--" || arg == "-") {
            text += arg == "-" ? "dash " : "dashdash ";
            continue;
        }
        if (arg.starts_with("--")) {
            arg.remove_prefix(2);
        } else if (arg.starts_with("-")) {
            // isdigit is undefined for negative values, which a plain char can hold, hence the
            // cast.
            const bool number = arg.size() > 1 && std::isdigit(static_cast<unsigned char>(arg[1]));
            text += number ? "minus " : "short ";
            arg.remove_prefix(1);
        }
        // Spelling out '=' keeps "--mode=two", which becomes "mode is two ", apart from "--mode"
        // followed by "two", which becomes "mode two ".
        for (const char ch : arg) text += ch == '=' ? std::string(" is ") : std::string(1, ch);
        text += ' ';
    }
    return text;
}

class CommandLineErrorTest : public ::testing::TestWithParam<BadArguments> {};

TEST_P(CommandLineErrorTest, OneLineMessage) {
    Options o;
    std::string error;
    EXPECT_FALSE(parse(GetParam().args, o, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// Options must be written out: "--fr" isn't taken for "--frame". "--" doesn't mark the end of the
// options but is itself unknown, even with "--help" after it. "--headless --level" is reported for
// the missing value, not for the missing --script.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineErrorTest,
    ::testing::Values(BadArguments{{"--fullscreen"}, "unknown option '--fullscreen'"},
                      BadArguments{{"extra"}, "unknown option 'extra'"},
                      BadArguments{{"--frame"}, "needs a value"},
                      BadArguments{{"--frame", "720"}, "WxH"},
                      BadArguments{{"--frame", "0x480"}, "WxH"},
                      BadArguments{{"--frame", "-720x480"}, "WxH"},
                      BadArguments{{"--frame", "720x480x2"}, "WxH"},
                      BadArguments{{"--frame", "72.5x480"}, "WxH"},
                      BadArguments{{"--frame", "99999999999x480"}, "WxH"},
                      BadArguments{{"--mode", "two"}, "integer"},
                      BadArguments{{"--level", "1.5"}, "integer"},
                      BadArguments{{"--level", "99999999999"}, "integer"},
                      BadArguments{{"--headless", "--level"}, "needs a value"},
                      BadArguments{{"--headless"}, "--headless needs --script"},
                      BadArguments{{"--headless", "--autoplay"}, "--headless needs --script"},
                      BadArguments{{"--scene", ""}, "non-empty"},
                      BadArguments{{"--record"}, "needs a value"},
                      BadArguments{{"--frame="}, "WxH"},
                      BadArguments{{"--frame=720"}, "--frame wants WxH"},
                      BadArguments{{"--mode=two"}, "--mode wants an integer, not 'two'"},
                      BadArguments{{"--scene="}, "--scene needs a non-empty value"},
                      BadArguments{{"--headless=yes"}, "--headless takes no value"},
                      BadArguments{{"--fr", "720x1280"}, "unknown option '--fr'"},
                      BadArguments{{"--frame720x1280"}, "unknown option '--frame720x1280'"},
                      BadArguments{{"-x"}, "unknown option '-x'"},
                      BadArguments{{"-hx"}, "unknown option '-hx'"},
                      BadArguments{{"--"}, "unknown option '--'"},
                      BadArguments{{"--", "--help"}, "unknown option '--'"},
                      BadArguments{{"-"}, "unknown option '-'"}),
    testing_support::CaseNames{describeArguments});

// --scores, and $HUEMUNCH_SCORES_URL, name a service the game can ask: a
// scheme it speaks, a host, a port that exists. What can only fail later,
// one request at a time, is refused at once.
TEST(CommandLineTest, ScoresUrlsAreCheckedWhole) {
    // 102400 letters: far past the longest host accepted, and long enough to show if the error
    // message carried the URL along.
    const std::string longHost(100 * 1024, 'a');
    // The rows sit on both sides of the limits: a host of 253 letters passes and one of 254 fails,
    // ports 1 and 65535 pass while 0 and 65536 fail. An IPv6 address needs both its brackets and
    // nothing but a port or a path after them.
    const struct {
        std::string url;
        bool ok;
    } cases[] = {
        {"http://127.0.0.1:8080", true},
        {"https://scores.example.org", true},
        {"http://scores.example.org:443/api/", true},
        {"http://[::1]:8080/", true},
        {"http://[::1]", true},
        {"http://localhost:1", true},
        {"http://localhost:65535/a/b", true},
        {"http://" + std::string(253, 'h'), true},
        {"http://[::1", false},
        {"http://[::1]x", false},
        {"http://[]:80", false},
        {"http://[zz::1]", false},
        {"http://localhost:99999", false},
        {"http://localhost:65536", false},
        {"http://localhost:0", false},
        {"http://localhost:abc", false},
        {"http://localhost:", false},
        {"http://localhost:80:81", false},
        {"http://:80", false},
        {"http://", false},
        {"http:///path", false},
        {"http://" + std::string(254, 'h'), false},
        {"http://" + longHost, false},
        {"ftp://localhost", false},
        {"localhost:8080", false},
        {"http://user@localhost", false},
        {"http://localhost/?q=1", false},
        {"http://local host", false},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters, so a failure of the long host doesn't print all of it.
        SCOPED_TRACE(c.url.substr(0, 80));
        // Checked directly and then through the option, so that --scores can't be stricter or
        // laxer than the function itself.
        EXPECT_EQ(CommandLine::isServiceUrl(c.url), c.ok);
        Options o;
        std::string error;
        const std::string arg = "--scores=" + c.url;
        EXPECT_EQ(parse({arg.c_str()}, o, error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find("--scores wants"), std::string::npos) << error;
            EXPECT_LT(error.size(), 300u) << "the message repeats the whole URL";
        }
    }
}

TEST(CommandLineTest, ResourceFolderPrefersTheGivenOne) {
    // The given folder comes back unchanged; the build's one stands in only for an empty value.
    EXPECT_EQ(CommandLine::resourceFolder("/given"), "/given");
    // The build's folder exists while tests run from the build tree.
    EXPECT_EQ(CommandLine::resourceFolder(""), HUEMUNCH_BUILD_RESOURCES);
}

}  // namespace
