// Snapshot lines: JSON that any reader takes, whatever the text on screen, and
// node descriptions that carry what tools look for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "app/GameState.h"
#include "engine/ImageButton.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/ProgressBar.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "platform/Snapshot.h"
#include "screens/MainMenuScene.h"
#include "support/GameFixture.h"

namespace {

// A layer that declares its name, as each of the game's does, and one
// derived from it that declares nothing more.
struct PanelLayer : engine::Layer {
    std::string_view name() const override { return "PanelLayer"; }
};
struct WiderPanelLayer : PanelLayer {};

TEST(SnapshotTest, QuotesAnyText) {
    // The nul case passes its length of 8, as a plain literal would end at the nul. For bad UTF-8
    // each byte gets its own replacement character: the lone 0xff and the cut-off 0xc3 give two,
    // and the three bytes of an encoded surrogate give three.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"two\nlines\ttab\r", "\"two\\nlines\\ttab\\r\""},
        {std::string("nul\0one\x01", 8), "\"nul\\u0000one\\u0001\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},                  // UTF-8 passes
        {"bad\xff\xc3", "\"bad\\ufffd\\ufffd\""},            // stray bytes don't
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},       // nor surrogates
        {"\xf0\x9f\x8d\xac", "\"\xf0\x9f\x8d\xac\""},        // four-byte sequences do
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(Snapshot::quote(text), json);
}

// Switches to a German locale, whose decimal point is a comma: the system's,
// or else one made for this test from the system's locale sources into a
// folder of its own. "" when done, else why not.
std::string useDecimalCommaLocale(const std::filesystem::path& folder) {
    // setlocale changes the whole process and returns null when the locale isn't installed, so the
    // caller has to restore it afterwards.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        std::filesystem::create_directories(folder);
        const std::string make = "localedef -i de_DE -f UTF-8 '" +
                                 (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        const int status = std::system(make.c_str());
        // LOCPATH tells the C library where to look for locales, so it must be set before the
        // second attempt. Whether that attempt loads the locale decides the outcome; localedef's
        // status only goes into the message.
        setenv("LOCPATH", folder.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            return "no de_DE.UTF-8 locale, and localedef could not make one (status " +
                   std::to_string(status) + "; the locales package has its sources)";
    }
    // With a point as its separator the locale would let the number test pass without proving
    // anything.
    if (std::string(std::localeconv()->decimal_point) != ",")
        return "de_DE.UTF-8 has no decimal comma here";
    return "";
}

TEST(SnapshotTest, NumbersAreJsonInAnyLocale) {
    // A locale with a decimal comma must not leak into the output.
    const auto folder = std::filesystem::path(HUEMUNCH_BINARY_DIR) /
                        ("test-locales-" + std::to_string(getpid()));
    const std::string missing = useDecimalCommaLocale(folder);
    // Puts the locale, the environment and the folder back on each way out, the skip below
    // included. The error code keeps remove_all from throwing inside a destructor, and a folder
    // that was never made is no error.
    struct Restore {
        std::filesystem::path folder;
        ~Restore() {
            std::setlocale(LC_ALL, "C");
            unsetenv("LOCPATH");
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } restore{folder};
    if (!missing.empty()) GTEST_SKIP() << missing;
    // Numbers keep six significant digits: 800/3 becomes 266.667, and 6.4f, slightly off as a
    // double, still reads 6.4. Minus zero loses its sign, and NaN and infinity become null because
    // JSON has no way to write them.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {static_cast<float>(800.0 / 3.0), "266.667"},
        {6.4f, "6.4"},
        {-25, "-25"},
        {1e7, "1e+07"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, json] : cases) EXPECT_EQ(Snapshot::number(value), json) << value;
}

class SnapshotNodeTest : public testing_support::GameTest {};

TEST_F(SnapshotNodeTest, DescribesEachKindOfNode) {
    auto layer = std::make_unique<PanelLayer>();
    auto label = engine::Label::create("Score : 7", "Arial", 20);
    label->setColor({41, 152, 85});
    label->setPosition(100, 50);
    layer->addChild(std::move(label), 3);
    auto button = engine::ImageButton::create("play.png", "scores.png", nullptr);
    button->setEnabled(false);
    auto menu = engine::Menu::create();
    menu->addButton(std::move(button));
    layer->addChild(std::move(menu));
    auto bar = engine::ProgressBar::create(engine::Sprite::create("bar.png"));
    ASSERT_NE(bar, nullptr);
    bar->setPercentage(42);
    layer->addChild(std::move(bar));

    const std::string json = Snapshot::describeNode(*layer);
    EXPECT_EQ(json.rfind("{\"kind\": \"layer\", \"class\": \"PanelLayer\"", 0),
              0u)
        << json;
    EXPECT_NE(json.find("{\"kind\": \"label\", \"tag\": -1, \"x\": 100, \"y\": 50, \"wx\": 100, "
                        "\"wy\": 50"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"z\": 3, \"visible\": true, \"text\": \"Score : 7\", \"font\": "
                        "\"Arial\", \"size\": 20, \"color\": [41, 152, 85], \"children\": []"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"kind\": \"button\", \"picture\": \"play.png\""), std::string::npos);
    EXPECT_NE(json.find("\"enabled\": false"), std::string::npos);
    EXPECT_NE(json.find("{\"kind\": \"progress\", \"picture\": \"bar.png\""), std::string::npos);
    EXPECT_NE(json.find("\"percent\": 42"), std::string::npos);
    // Only layers carry a class.
    EXPECT_EQ(json.find("\"class\"", 30), std::string::npos);
}

// A layer goes by the name it declares, whatever its C++ type: a screen by
// its kName, the game state as "GameState", a plain layer as
// "engine::Layer"; what isn't a layer has none.
TEST_F(SnapshotNodeTest, NamesEachLayerByWhatItDeclares) {
    auto menu = engine::Layer::create<MainMenuScene>();
    ASSERT_NE(menu, nullptr);
    engine::Layer plain;
    PanelLayer panel;
    WiderPanelLayer wider;
    const auto sprite = engine::Sprite::create("pBackground.png");
    const struct {
        const engine::Node& node;
        const char* name;
    } cases[] = {
        {*menu, "MainMenuScene"}, {*GameState::getInstance(), "GameState"}, {plain, "engine::Layer"},
        {panel, "PanelLayer"},    {wider, "PanelLayer"},                     {*sprite, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Snapshot::className(c.node), c.name) << c.name;
}

TEST_F(SnapshotNodeTest, NamesTheRunningScreen) {
    EXPECT_EQ(Snapshot::runningScreen(), "");
    auto scene = engine::Scene::create();
    scene->addChild(engine::Sprite::create("pBackground.png"));
    scene->addChild(std::make_unique<PanelLayer>());
    testing_support::runScene(std::move(scene));
    EXPECT_EQ(Snapshot::runningScreen(), "PanelLayer");

    const std::string line = Snapshot::capture();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.rfind("{\"time\": 0, \"step\": 0, \"scene\": \"PanelLayer\", "
                         "\"paused\": false, \"view\": {\"frame\": [960, 640], \"window\": [480, 320]",
                         0),
              0u)
        << line;
}

}  // namespace
