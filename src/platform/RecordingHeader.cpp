/*
 * Turns a run's starting state into script lines and takes such commands back, one per call, into
 * Options and the stored values. Options left at their defaults get no line, and apply changes
 * only what a command names, so values already in Options survive where the header is silent.
 */
#include "platform/RecordingHeader.h"

#include "app/StoredKeys.h"
#include "engine/Store.h"
#include "platform/CommandLine.h"
#include "platform/RulesId.h"
#include "platform/SceneRegistry.h"

namespace {

std::string knownScenes() {
    std::string known;
    for (auto name : SceneRegistry::names()) {
        if (!known.empty()) known += ", ";
        known += name;
    }
    return known;
}

}  // namespace

std::string RecordingHeader::text(const Options& options, engine::Size screen) {
    std::string out = "rules " + std::string(rulesId()) + "\n";
    // The size comes from the screen passed in, not from options.frame, which may differ.
    out += "frame " + CommandLine::frameText(screen) + "\n";
    if (!options.scene.empty()) out += "scene " + options.scene + "\n";
    // Tests whether a value is present, not whether it is nonzero: mode 0 still writes "mode 0".
    if (options.mode) out += "mode " + std::to_string(*options.mode) + "\n";
    if (options.level) out += "level " + std::to_string(*options.level) + "\n";
    if (options.mute) out += "mute\n";
    // Every key, missing ones as the 0 they read: the replay's store then
    // holds exactly what this run started with.
    auto& store = engine::Store::instance();
    for (const char* key : StoredKeys::All)
        out += "store " + std::string(key) + " " + std::to_string(store.getInteger(key)) + "\n";
    return out;
}

bool RecordingHeader::apply(const ScriptCommand& command, Options& options,
                            std::optional<StoredValues>& store, ScriptError& error) {
    using Kind = ScriptCommand::Kind;
    switch (command.kind) {
    case Kind::Rules:
        // The ids must match exactly; the error carries the script line and both ids.
        if (command.name != rulesId()) {
            error = {command.line, "recorded under rules " + command.name + "; this game's rules are " +
                                       std::string(rulesId())};
            return false;
        }
        return true;
    case Kind::Frame: options.frame = {command.width, command.height}; return true;
    case Kind::Scene:
        // Checked before the assignment, so a refused name leaves options.scene as it was.
        if (!SceneRegistry::find(command.name)) {
            error = {command.line, "unknown scene '" + command.name + "' (one of " + knownScenes() + ")"};
            return false;
        }
        options.scene = command.name;
        return true;
    case Kind::Mode: options.mode = command.value; return true;
    case Kind::Level: options.level = command.value; return true;
    case Kind::Mute: options.mute = true; return true;
    case Kind::Store:
        // Created at the first store command, so a script without any leaves it empty. Values are
        // appended in script order, and a repeated key keeps both entries.
        if (!store) store.emplace();
        store->emplace_back(command.name, command.value);
        return true;
    // Other kinds of command are accepted and change nothing here.
    default: return true;
    }
}
