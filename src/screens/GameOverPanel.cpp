#include "screens/GameOverPanel.h"

#include <algorithm>
#include <string>

#include "app/GameMode.h"
#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Store.h"
#include "engine/TouchListener.h"
#include "play/PlayField.h"
#include "replay/StoredKeys.h"
#include "screens/LeaderboardPanel.h"
#include "screens/MainMenuScene.h"
#include "screens/ScreenFrame.h"

namespace {

// Every finished game, whatever its mode, ends here.
const bool endsEveryGame = (PlayField::setAfterGame(&GameOverPanel::createScene), true);

// A larger divisor puts the line lower: in a window 320 high, 1.5 gives about 213 and 1.7 about
// 188.
std::unique_ptr<engine::Label> makeScoreLine(const std::string& text, engine::Size win,
                                             double divisor) {
    auto label = engine::Label::create("", "Arial", 14, {0, 0}, engine::HAlign::Center,
                                       engine::VAlign::Top);
    label->setPosition(win.width / 2, static_cast<float>(static_cast<double>(win.height) / divisor));
    label->setColor(ScreenFrame::TextColour);
    label->setText(text);
    return label;
}

// 1204 as "1,204".
std::string grouped(long long n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The fate line's room: between the lollipops either side of the middle,
// or the visible width less a margin where that is narrower.
constexpr float kFateWidth = 236;
constexpr float kFateMargin = 24;
constexpr float kFateLines = 3;

}  // namespace

std::unique_ptr<engine::Scene> GameOverPanel::createScene() {
    return Screen::sceneWith<GameOverPanel>();
}

GameOverPanel::~GameOverPanel() { Leaderboard::instance().clearListener(this); }

std::string GameOverPanel::fateLine(const Leaderboard::GameFate& fate) {
    using Fate = Leaderboard::Fate;
    switch (fate.fate) {
        case Fate::None: return "";
        case Fate::Sending: return kSending;
        case Fate::Waiting: return kWaiting;
        case Fate::Listed: {
            std::string line = "Listed";
            if (fate.rank > 0) {
                line += ": " + Leaderboard::ordinal(fate.rank);
                if (fate.total > 0) line += " of " + grouped(fate.total);
            }
            return line + " \u2014 " + LeaderboardPanel::modeName(fate.mode) + ", " +
                   LeaderboardPanel::periodWords(fate.period);
        }
        case Fate::Refused:
            // The service lists Quick Runs from level 1 only; the game knows
            // where its run began, and says so in the player's words.
            if (fate.mode == GameMode::QuickRun && fate.startLevel > 1) return kFromLevelOne;
            return "Not listed: this game was refused (" + fate.reason + ")";
    }
    return "";
}

void GameOverPanel::showFate() {
    if (fate_) fate_->setText(fateLine(Leaderboard::instance().lastGame(mode_)));
}

bool GameOverPanel::init() {
    if (!Screen::init()) return false;
    const engine::Size win = ScreenFrame::windowSize();

    ScreenFrame::addBackground(*this, win);

    // Only the mode's own key is read; before any mode is chosen there is
    // nothing to show and both lines stay empty.
    std::string recent;
    std::string best;
    const GameState* state = GameState::getInstance();
    mode_ = state->getMode();
    int last = 0;
    const char* key = nullptr;
    switch (state->getMode()) {
        case GameMode::QuickRun:
            last = state->getLocalScore();
            key = StoredKeys::HighScore;
            break;
        case GameMode::Classic:
            last = state->getClassicLocalScore();
            key = StoredKeys::ClassicHighScore;
            break;
        case GameMode::Casual:
            last = state->getCasualLocalScore();
            key = StoredKeys::CasualHighScore;
            break;
        default:
            break;
    }
    if (key) {
        recent = "Recent Score : " + std::to_string(last);
        best = "High Score : " + std::to_string(engine::Store::instance().getInteger(key));
    }

    // The best line stands above the recent one.
    addChild(makeScoreLine(recent, win, 1.7));
    addChild(makeScoreLine(best, win, 1.5));

    auto mainMenu =
        ScreenFrame::makeButton("Mainmenu.png", [this](engine::Node* s) { mainmenuBtnCallback(s); });
    const float h = mainMenu->contentSize().height;
    mainMenu->setPosition(ScreenFrame::columnX(win, mainMenu->contentSize().width), h + h - h / 2);
    std::vector<std::unique_ptr<engine::ImageButton>> buttons;
    buttons.push_back(std::move(mainMenu));
    addChild(ScreenFrame::makeMenu(std::move(buttons)));

    // What became of the game, in the same style, as far below the recent
    // line as the best line stands above it; it wraps in the visible width.
    const engine::Director& director = engine::Director::instance();
    const float room = std::min(kFateWidth, director.visibleSize().width - 2 * kFateMargin);
    auto fate = engine::Label::create("", "Arial", 14, {room, kFateLines * 14 * 1.2f}, engine::HAlign::Center,
                                      engine::VAlign::Top);
    fate->setAnchor({0.5f, 1.0f});
    const float recentY = static_cast<float>(static_cast<double>(win.height) / 1.7);
    const float step = static_cast<float>(static_cast<double>(win.height) / 1.5) - recentY;
    fate->setPosition(director.visibleOrigin().x + director.visibleSize().width / 2, recentY - step + 8.5f);
    fate->setColor(ScreenFrame::TextColour);
    fate_ = addChild(std::move(fate));
    showFate();
    Leaderboard::instance().setListener(this, [this] { showFate(); });

    // A tap on the line opens the mode's board.
    auto listener = engine::TouchListener::create(false);
    listener->onTouchBegan = [this](const engine::Touch& touch) {
        return fate_ && !fate_->text().empty() && fate_->worldRect().contains(touch.location);
    };
    listener->onTouchEnded = [this](const engine::Touch& touch) {
        if (!fate_ || fate_->text().empty() || !fate_->worldRect().contains(touch.location)) return;
        GameState::getInstance()->setMode(mode_);
        ScreenFrame::leaveFor(LeaderboardPanel::createScene());
    };
    addTouchListener(std::move(listener));

    return true;
}

void GameOverPanel::mainmenuBtnCallback(engine::Node*) {
    ScreenFrame::leaveFor(MainMenuScene::createScene());
}
