/*
 * Carries a recording's start conditions to script text and back. text() writes the fields that
 * are named as header commands in a fixed order, and take() puts one parsed command back into the
 * same fields. A field that isn't named gets no line, while an optional one set to 0 still does
 * ("level 0").
 */
#include "replay/RecordingHeader.h"



std::string RecordingHeader::text() const {
    std::string out;
    if (!rules.empty()) out += "rules " + rules + "\n";
    if (width > 0 && height > 0) out += "frame " + std::to_string(width) + "x" + std::to_string(height) + "\n";
    if (insets) {
        out += "insets";
        for (float v : *insets) {
            out += ' ';
            out += Script::coordinate(v);
        }
        out += "\n";
    }
    if (!scene.empty()) out += "scene " + scene + "\n";
    if (mode) out += "mode " + std::to_string(*mode) + "\n";
    if (level) out += "level " + std::to_string(*level) + "\n";
    if (mute) out += "mute\n";
    for (const auto& [key, value] : store) out += "store " + key + " " + std::to_string(value) + "\n";
    if (draws) out += "draws " + std::to_string(*draws) + "\n";
    return out;
}

bool RecordingHeader::take(const ScriptCommand& command, std::string& problem) {
    using Kind = ScriptCommand::Kind;
    switch (command.kind) {
    case Kind::Rules: rules = command.name; return true;
    case Kind::Frame:
        width = static_cast<int>(command.width);
        height = static_cast<int>(command.height);
        return true;
    case Kind::Insets: insets.emplace(command.insets, command.insets + 4); return true;
    case Kind::Scene: scene = command.name; return true;
    case Kind::Mode: mode = command.value; return true;
    case Kind::Level: level = command.value; return true;
    case Kind::Mute: mute = true; return true;
    // Pairs add up in the order they come, and text() writes them in that order; a repeated rules,
    // mode or level replaces the earlier value.
    case Kind::Store: store.emplace_back(command.name, command.value); return true;
    case Kind::Draws:
        // The script parser lets draws go up to 2^53, so the tighter bound is held here: 250000 is
        // taken, while 250001 is refused and leaves `draws` as it was.
        if (command.draws > kMaxDraws) {
            problem = "the random position " + std::to_string(command.draws) + " is past the " +
                      std::to_string(kMaxDraws) + " draws a day of play can reach";
            return false;
        }
        draws = command.draws;
        return true;
    default: return true;
    }
}
