/*
 * Makes the header that lets a recording be replayed from the same start, and takes such a header
 * back into start options. ofRun() reads the options of a whole run, while ofGame() reads the live
 * screen, game state and random position at the moment a game begins. Both put the rules' id and
 * the stored values in. In the other direction apply() is called with one command at a time and
 * fills the options and the store.
 */
#include "platform/StartHeader.h"

#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "platform/RulesId.h"
#include "play/GameRandom.h"
#include "replay/StoredKeys.h"
#include "screens/SceneRegistry.h"

namespace {

// Every key, missing ones as the 0 they read: the replay's store then holds
// exactly what this run or game started with.
void addStore(RecordingHeader& header) {
    // Appends without looking for keys already there, so it must run just once on a fresh header.
    auto& store = engine::Store::instance();
    for (const char* key : StoredKeys::All) header.store.emplace_back(key, store.getInteger(key));
}

}  // namespace

RecordingHeader StartHeader::ofRun(const Options& options, engine::Size screen) {
    RecordingHeader header;
    header.rules = std::string(rulesId());
    // The cast drops any fraction: a width of 800.5 is recorded as 800.
    header.width = static_cast<int>(screen.width);
    header.height = static_cast<int>(screen.height);
    header.scene = options.scene;
    header.mode = options.mode;
    header.level = options.level;
    header.mute = options.mute;
    addStore(header);
    return header;
}

RecordingHeader StartHeader::ofGame(std::string_view field, bool mute) {
    RecordingHeader header;
    header.rules = std::string(rulesId());
    const engine::View* view = engine::Director::instance().view();
    // Without a view the header keeps its default size and no insets.
    if (view) {
        header.width = static_cast<int>(view->screenSize().width);
        header.height = static_cast<int>(view->screenSize().height);
        const engine::Insets insets = view->safeInsets();
        // Insets are recorded only when one of them isn't zero. apply() fills an Insets from the
        // numbers 0 to 3 in turn, so this order has to match the order of that type's fields.
        if (!(insets == engine::Insets{}))
            header.insets = std::vector<float>{insets.left, insets.top, insets.right, insets.bottom};
    }
    header.scene = std::string(field);
    const GameState* state = GameState::getInstance();
    header.mode = state->getMode();
    header.level = state->getLevel();
    header.mute = mute;
    addStore(header);
    // Read at the game's start: a later reading would count numbers this game has drawn itself,
    // and its replay would begin too far along the sequence.
    header.draws = GameRandom::draws();
    return header;
}

// A refused command leaves `options` and `store` as they were and sets `error` with the command's
// line. Commands accepted before it have already taken effect.
bool StartHeader::apply(const ScriptCommand& command, Options& options, std::optional<StoredValues>& store,
                        ScriptError& error) {
    using Kind = ScriptCommand::Kind;
    switch (command.kind) {
    case Kind::Rules:
        // The ids must be equal to the letter; there is no notion of a compatible one.
        if (command.name != rulesId()) {
            error = {command.line, "recorded under rules " + command.name + "; this game's rules are " +
                                       std::string(rulesId())};
            return false;
        }
        return true;
    case Kind::Frame: options.frame = {command.width, command.height}; return true;
    case Kind::Insets:
        options.insets = engine::Insets{command.insets[0], command.insets[1], command.insets[2], command.insets[3]};
        return true;
    case Kind::Scene:
        if (!SceneRegistry::find(command.name)) {
            error = {command.line, SceneRegistry::unknown(command.name)};
            return false;
        }
        options.scene = command.name;
        return true;
    case Kind::Mode: options.mode = command.value; return true;
    case Kind::Level: options.level = command.value; return true;
    // The command can only switch the sound off. Without it options.mute stays as it came in.
    case Kind::Mute: options.mute = true; return true;
    case Kind::Store:
        // The store comes into being with the first store line, so an empty optional means that
        // the recording had none. Repeated keys are appended, not replaced.
        if (!store) store.emplace();
        store->emplace_back(command.name, command.value);
        return true;
    case Kind::Draws: {
        // A scratch header, used only for the range check in take() and then dropped; the position
        // itself goes into the options.
        RecordingHeader header;
        std::string problem;
        if (!header.take(command, problem)) {
            error = {command.line, problem};
            return false;
        }
        options.draws = command.draws;
        return true;
    }
    // Other kinds of command are passed over with true, so the result doesn't tell whether a
    // command had any effect.
    default: return true;
    }
}
