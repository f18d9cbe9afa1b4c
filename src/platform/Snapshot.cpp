/*
 * Writes the running game as one line of JSON by appending to a single string that the nested
 * objects share. capture() opens the outer object and adds the members in a fixed order, and
 * appendNode() walks the scene's tree recursively into that same string. Names and texts pass
 * through quote() and fractional values through number(), so their escaping and rounding are
 * decided in one place. A nested object has to be closed before its parent gets another member,
 * which the block scopes in capture() see to. A capture also takes the sound log, so two in a row
 * can differ though the game stood still.
 */
#include "platform/Snapshot.h"

#include <cmath>
#include <string_view>

#include "app/GameState.h"
#include "app/Leaderboard.h"
#include "engine/DecimalText.h"
#include "engine/Director.h"
#include "engine/ImageButton.h"
#include "engine/Json.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/ProgressBar.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/SoundPlayer.h"
#include "engine/Sprite.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "replay/RunResult.h"
#include "replay/StoredKeys.h"

namespace {

// A new kind needs its own case here: a value without one falls through to the last return and is
// reported as a plain "node".
const char* kindName(engine::NodeKind kind) {
    switch (kind) {
    case engine::NodeKind::Scene: return "scene";
    case engine::NodeKind::Layer: return "layer";
    case engine::NodeKind::Sprite: return "sprite";
    case engine::NodeKind::Label: return "label";
    case engine::NodeKind::Menu: return "menu";
    case engine::NodeKind::Button: return "button";
    case engine::NodeKind::Progress: return "progress";
    case engine::NodeKind::Node: return "node";
    }
    return "node";
}

// Builds one JSON object; members are separated as they are added.
class Object {
public:
    // The braces follow the object's lifetime, so where an Object goes out of scope decides where
    // its JSON ends.
    explicit Object(std::string& out) : out_(out) { out_ += '{'; }
    ~Object() { out_ += '}'; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Writes the separator, the quoted name and the colon, then hands back the whole output
    // string. The caller must append exactly one JSON value to it before the next member: after
    // {"time": 2 a call key("step") leaves {"time": 2, "step": and waits for the value.
    std::string& key(std::string_view name) {
        if (!first_) out_ += ", ";
        first_ = false;
        out_ += Snapshot::quote(name);
        out_ += ": ";
        return out_;
    }
    // Takes text that is JSON already and neither quotes nor checks it, so a plain string belongs
    // in text() instead.
    void raw(std::string_view name, std::string_view json) { key(name) += json; }
    void number(std::string_view name, double v) { key(name) += Snapshot::number(v); }
    void integer(std::string_view name, long long v) { key(name) += std::to_string(v); }
    void boolean(std::string_view name, bool v) { key(name) += v ? "true" : "false"; }
    void text(std::string_view name, std::string_view v) { key(name) += Snapshot::quote(v); }
    void pair(std::string_view name, double a, double b) {
        key(name) += '[' + Snapshot::number(a) + ", " + Snapshot::number(b) + ']';
    }

private:
    // The caller's string, not a copy: it has to outlive this object, whose destructor still
    // writes to it.
    std::string& out_;
    bool first_ = true;
};

// The leaderboards: the games waiting to be sent, what this run's sending
// came to, and the board last asked for.
void appendScores(std::string& out) {
    // The counts are written as the leaderboard holds them now; nothing is reset by reading them.
    const Leaderboard& board = Leaderboard::instance();
    Object o(out);
    o.boolean("service", board.isSetUp());
    o.integer("queued", static_cast<long long>(board.queued()));
    o.integer("listed", board.listed());
    o.integer("refused", board.refused());
    o.integer("setAside", board.setAside());
    // What became of the last game of the mode in the game state.
    static constexpr const char* fates[] = {"none", "sending", "waiting", "listed", "refused"};
    // The fate's enum value is the index into the texts above, so they must stay in the enum's
    // order and a new fate needs its text there too.
    o.text("fate", fates[static_cast<int>(board.lastGame(GameState::getInstance()->getMode()).fate)]);
}

// Writes one node and then, through its children, the subtree below it, a parent's own members
// before those of its children. Members that only some kinds have are left out for the rest, so a
// reader must not expect "text" or "percent" on each node.
void appendNode(std::string& out, const engine::Node& node) {
    Object o(out);
    o.text("kind", kindName(node.kind()));
    if (node.kind() == engine::NodeKind::Layer) o.text("class", Snapshot::className(node));
    // The chain adds at most one "picture". A progress bar has none of its own and reports its
    // sprite's, or "" while it has no sprite.
    if (auto* sprite = dynamic_cast<const engine::Sprite*>(&node)) {
        o.text("picture", sprite->picture());
    } else if (auto* button = dynamic_cast<const engine::ImageButton*>(&node)) {
        o.text("picture", button->shownPicture());
    } else if (auto* bar = dynamic_cast<const engine::ProgressBar*>(&node)) {
        o.text("picture", bar->sprite() ? bar->sprite()->picture() : std::string());
    }
    o.integer("tag", node.tag());
    o.number("x", node.position().x);
    o.number("y", node.position().y);
    // "x" and "y" are the node's own position, "wx" and "wy" the one worldPosition() works out;
    // both are kept because a moved parent need not change the former.
    const engine::Vec2 world = node.worldPosition();
    o.number("wx", world.x);
    o.number("wy", world.y);
    o.number("width", node.contentSize().width);
    o.number("height", node.contentSize().height);
    o.integer("z", node.z());
    o.boolean("visible", node.isVisible());
    if (auto* label = dynamic_cast<const engine::Label*>(&node)) {
        o.text("text", label->text());
        o.text("font", label->font());
        o.number("size", label->fontSize());
        const engine::Color3 c = label->color();
        o.key("color") += '[' + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " +
                          std::to_string(c.b) + ']';
    }
    if (auto* button = dynamic_cast<const engine::ImageButton*>(&node))
        o.boolean("enabled", button->isEnabled());
    if (auto* bar = dynamic_cast<const engine::ProgressBar*>(&node))
        o.number("percent", bar->percentage());
    // This is the same string as `out`, now waiting for the value of "children". Nothing may be
    // added through `o` until the closing bracket is written.
    std::string& children = o.key("children");
    children += '[';
    bool first = true;
    // Each child starts an Object with a comma flag of its own, so the commas between children are
    // placed here: no child gives [], two give [{...}, {...}].
    for (const engine::Node* child : node.children()) {
        if (!first) children += ", ";
        first = false;
        appendNode(children, *child);
    }
    children += ']';
}

}  // namespace

std::string Snapshot::quote(std::string_view text) { return engine::Json::quote(text); }

std::string Snapshot::number(double value) {
    // JSON has no literal for infinities or NaN, so writing them as digits or words would make the
    // whole line unreadable to a parser.
    if (!std::isfinite(value)) return "null";
    if (value == 0) value = 0;  // no "-0"
    const std::string text = engine::generalText(value, 6);
    return text.empty() ? "null" : text;
}

std::string Snapshot::className(const engine::Node& node) {
    // The cast, not kind(), decides here, and a node that fails it gives "" instead of an error.
    const auto* layer = dynamic_cast<const engine::Layer*>(&node);
    return layer ? std::string(layer->name()) : std::string();
}

std::string Snapshot::runningScreen() {
    const engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene) return "";
    // Children of other kinds before the first layer are passed over. A scene without a layer ends
    // in "" just like no scene at all, and capture() writes both as null.
    for (const engine::Node* child : scene->children())
        if (child->kind() == engine::NodeKind::Layer) return className(*child);
    return "";
}

std::string Snapshot::describeNode(const engine::Node& node) {
    std::string out;
    appendNode(out, node);
    return out;
}

std::string Snapshot::capture() {
    auto& director = engine::Director::instance();
    std::string out;
    {
        // The inner block makes this object write its closing brace before `out` is returned.
        // Without the block its destructor would run after the return value is made, and the brace
        // could miss it.
        Object o(out);
        o.number("time", director.time());
        o.integer("step", static_cast<long long>(director.stepCount()));
        const std::string screen = runningScreen();
        o.raw("scene", screen.empty() ? "null" : quote(screen));
        o.boolean("paused", director.isPaused());

        if (const engine::View* view = director.view()) {
            // Lives until the end of this branch, which closes "view" before `o` goes on; the
            // state, store and settings blocks below work the same way.
            Object v(o.key("view"));
            v.pair("frame", view->frameSize().width, view->frameSize().height);
            v.pair("window", director.winSize().width, director.winSize().height);
            v.pair("visible", director.visibleSize().width, director.visibleSize().height);
            v.pair("origin", director.visibleOrigin().x, director.visibleOrigin().y);
            v.number("scale", view->scale());
            v.number("contentScale", director.contentScaleFactor());
            const auto& paths = engine::Resources::instance().searchPaths();
            // Only the first search path is reported, "" when there are none.
            v.text("folder", paths.empty() ? std::string() : paths.front());
            v.pair("screen", view->screenSize().width, view->screenSize().height);
            // Only a screen with a notch moves the frame off the centre.
            if (!(view->safeInsets() == engine::Insets{}))
                v.pair("frameOrigin", view->frameOrigin().x, view->frameOrigin().y);
        } else {
            // The member is written even without a view, so readers find "view" in each snapshot.
            o.raw("view", "null");
        }

        {
            const GameState* state = GameState::getInstance();
            Object s(o.key("state"));
            s.integer("mode", state->getMode());
            s.integer("level", state->getLevel());
            s.integer("localScore", state->getLocalScore());
            s.integer("classicLocalScore", state->getClassicLocalScore());
            s.integer("casualLocalScore", state->getCasualLocalScore());
        }

        {
            auto& store = engine::Store::instance();
            Object s(o.key("store"));
            // The stored keys serve as the member names as well, so renaming one in StoredKeys
            // would also change the snapshot's format.
            for (const char* key : {StoredKeys::HighScore, StoredKeys::ClassicHighScore,
                                    StoredKeys::CasualHighScore, StoredKeys::LevelExplored})
                s.integer(key, store.getInteger(key));
        }

        {
            // The player's settings, stored beside the progress.
            Object s(o.key("settings"));
            s.integer(StoredKeys::SoundOff, engine::Store::instance().getInteger(StoredKeys::SoundOff));
        }

        {
            std::string& list = o.key("sounds");
            list += '[';
            bool first = true;
            // Takes the names out of the player's log. Another caller of takeLog() between two
            // snapshots would make the later one miss those sounds.
            for (const std::string& name : engine::SoundPlayer::instance().takeLog()) {
                if (!first) list += ", ";
                first = false;
                list += quote(name);
            }
            list += ']';
        }

        if (const engine::Scene* scene = director.runningScene()) {
            appendNode(o.key("root"), *scene);
        } else {
            o.raw("root", "null");
        }
        // lastGame() returns finished JSON, either an object or null, so it goes in unquoted.
        o.raw("lastGame", lastGame());

        appendScores(o.key("scores"));
    }
    return out;
}

// Copies the game state's record into RunResult's own type, so that the JSON is made by
// RunResult::gameJson() both with and without a finished game.
std::string Snapshot::lastGame() {
    const auto& game = GameState::getInstance()->getLastGame();
    if (!game) return RunResult::gameJson(std::nullopt);
    return RunResult::gameJson(RunResult::Game{game->mode, game->score, game->startLevel});
}
