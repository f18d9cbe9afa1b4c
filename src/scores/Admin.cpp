/*
 * Runs one operator command on the scores database and returns an exit status: 0 when done, 2 for
 * a bad command line, 1 for other exceptions. Admin::run sorts the arguments into words and a
 * database URL, checks them, then opens the database and hands it to the helper for that command.
 * Helpers report failure by throwing, and run turns that into one line on `err`. Results go to
 * `out` and messages to `err`, so an export can be piped without messages mixed in.
 */
#include "scores/Admin.h"

#include <algorithm>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "replay/GameModes.h"
#include "scores/Database.h"
#include "scores/Json.h"
#include "scores/PlayerName.h"
#include "scores/ScoresService.h"

namespace scores {

namespace {

// Said with status 2.
struct BadCommandLine : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One game of an export's JSON line, or a sentence saying what is wrong.
std::optional<KeptGame> readLine(const std::string& line, std::string& error) {
    // `error` has to arrive empty, since the test further down takes text in it as a refusal.
    // importGames passes a new string for each line.
    const auto json = Json::parse(line, error);
    if (!json) return std::nullopt;
    if (json->type() != Json::Type::Object) {
        error = "not a JSON object";
        return std::nullopt;
    }
    // Null both for a missing key and for a value that isn't text, so one test below covers the
    // two; `number` does the same for whole numbers.
    auto text = [&](const char* key) -> const std::string* {
        const Json* v = json->find(key);
        return v ? v->string() : nullptr;
    };
    auto number = [&](const char* key) -> std::optional<std::int64_t> {
        const Json* v = json->find(key);
        return v ? v->integer() : std::nullopt;
    };
    KeptGame k;
    const std::string* game = text("game");
    const std::string* player = text("player");
    const std::string* at = text("at");
    const auto gameId = game ? PlayerName::canonicalId(*game) : std::nullopt;
    const auto playerId = player ? PlayerName::canonicalId(*player) : std::nullopt;
    const auto mode = number("mode");
    const auto score = number("score");
    const auto when = at ? parseIsoTime(*at) : std::nullopt;
    // The first problem found is the one named. Past these tests all five values are present and
    // the mode is a known one, which the dereferences and the cast to int rely on.
    if (!gameId) error = "game must be a UUID";
    else if (!playerId) error = "player must be a UUID";
    else if (!mode || !GameModes::isMode(*mode)) error = "mode must be " + GameModes::listed(false);
    else if (!score || *score < 0) error = "score must be a whole number, 0 or more";
    else if (!when) error = "at must be a UTC time as 2026-12-24T20:13:19Z";
    if (!error.empty()) return std::nullopt;
    k.listing = ListedGame{*gameId, *playerId, static_cast<int>(*mode), *score, *when, 0};
    // A missing or null record leaves k.record unset, so the game is listed without a recording.
    // This matches exportGames, which leaves the key out for such a game.
    if (const Json* record = json->find("record"); record && !record->isNull()) {
        if (!record->string()) {
            error = "record must be the recorded game, as text";
            return std::nullopt;
        }
        k.record = *record->string();
    }
    return k;
}

// The games, then their new players' names.
std::size_t importBatch(Database& db, const std::vector<KeptGame>& batch) {
    const std::size_t added = db.importGames(batch);
    // A player with several games in the batch is named once. The ids go to the database in groups
    // of up to 1000, so 2500 players make calls of 1000, 1000 and 500.
    std::vector<std::string> players;
    for (const KeptGame& k : batch) players.push_back(k.listing.player);
    std::sort(players.begin(), players.end());
    players.erase(std::unique(players.begin(), players.end()), players.end());
    for (std::size_t from = 0; from < players.size(); from += 1000)
        db.name(std::vector<std::string>(players.begin() + static_cast<std::ptrdiff_t>(from),
                                         players.begin() + static_cast<std::ptrdiff_t>(std::min(players.size(), from + 1000))));
    return added;
}

int exportGames(Database& db, std::ostream& out, std::ostream& err) {
    // Each page starts after the seq of the last game on the page before, so the games are held in
    // memory a page at a time, however many there are.
    std::int64_t seq = 0;
    std::size_t written = 0;
    for (;;) {
        const auto games = db.exportAfter(seq, 10000);
        for (const KeptGame& k : games) {
            const ListedGame& g = k.listing;
            JsonObject line;
            line.add("game", g.game).add("player", g.player).add("mode", g.mode).add("score", g.score).add(
                "at", isoTime(g.at));
            if (k.record) line.add("record", *k.record);
            out << line.str() << '\n';
        }
        written += games.size();
        // This has to come before back(), which needs a game. A short page is not taken as the
        // end; an empty one is.
        if (games.empty()) break;
        seq = games.back().listing.seq;
    }
    // Flushed before the test, so that a full disk or a closed pipe is noticed even when it hits
    // the last bytes, and no success is reported for a cut-off export.
    out.flush();
    if (!out) throw std::runtime_error("can't write the export");
    err << "huemunch-scores admin: exported " << written << " games\n";
    return 0;
}

int importGames(Database& db, std::istream& in, std::ostream& err) {
    // Committed a batch at a time: a bad line stops the import there, with
    // every line before it imported (and skipped when imported again).
    constexpr std::size_t kBatch = 20000;
    std::vector<KeptGame> batch;
    std::size_t lineNumber = 0, read = 0, added = 0;
    std::string line, problem;
    while (std::getline(in, line)) {
        // Blank lines are skipped below but counted here, so the number in an error is the line's
        // place in the input.
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::string error;
        auto game = readLine(line, error);
        if (!game) {
            // Kept for later instead of thrown, so that the good lines still waiting in the batch
            // are imported first.
            problem = "line " + std::to_string(lineNumber) + ": " + error;
            break;
        }
        batch.push_back(std::move(*game));
        ++read;
        if (batch.size() == kBatch) {
            added += importBatch(db, batch);
            batch.clear();
        }
    }
    // Takes the last, partly filled batch, whether the input ended or a bad line stopped it. With
    // 45000 good lines, two batches went in above and 5000 games are left for here.
    if (!batch.empty()) added += importBatch(db, batch);
    // `read` counts the lines understood and `added` those the database newly listed: 500 read and
    // 480 added gives "480 games imported, 20 listed already".
    const std::string counts = std::to_string(added) + " games imported, " + std::to_string(read - added) +
                               " listed already";
    // The import ends as a failure here although the games counted were kept.
    if (!problem.empty()) throw std::runtime_error(problem + " (" + counts + " before it)");
    err << "huemunch-scores admin: " << counts << '\n';
    return 0;
}

// Returns the id in its canonical spelling, so the database is asked with that however the
// operator typed it. At most 40 characters of a bad id are quoted back.
std::string idArgument(const std::string& command, const std::string& text) {
    const auto id = PlayerName::canonicalId(text);
    if (!id) throw BadCommandLine(command + " wants a UUID, not '" + text.substr(0, 40) + "'");
    return *id;
}

int change(Database& db, const std::string& command, const std::string& id, std::ostream& err) {
    // False means there was nothing to change, which ends as an error, so repeating a removal
    // gives status 1. `command` must be one of the three names handled here; the last branch of
    // each choice stands for restore-player.
    if (!db.change(command, id)) {
        const char* why = command == "remove-game"      ? "no listed game has the id "
                          : command == "remove-player" ? "this player is removed already: "
                                                        : "this player isn't removed: ";
        throw std::runtime_error(why + id);
    }
    // The one line that says it happened (the database keeps it too, and every
    // running copy of the service follows it).
    const char* done = command == "remove-game"      ? "removed game "
                       : command == "remove-player" ? "removed player "
                                                     : "restored player ";
    err << "huemunch-scores admin: " << done << id << '\n';
    return 0;
}

int top(Database& db, int mode, int n, std::ostream& out) {
    out << "rank\tscore\tplayer\tgame\tlisted\n";
    int rank = 0;
    // The rank is the place in the list the database returns, so equal scores still get different
    // ranks.
    for (const ListedGame& g : db.top(mode, n))
        out << ++rank << '\t' << g.score << '\t' << g.player << '\t' << g.game << '\t' << isoTime(g.at) << '\n';
    return 0;
}

int showGame(Database& db, const std::string& id, std::ostream& out) {
    // A game the operator took off the boards is off them here too, as it is
    // off the boards, top and export: its recording stays in the database
    // (restore-player brings a removed player's games back with theirs).
    const auto known = db.find(id);
    if (!known) throw std::runtime_error("no game has the id " + id);
    // The database knows the game but doesn't list it. The removed players are searched to tell
    // which removal is in force, since restoring the player helps in one case and not in the
    // other.
    if (db.gamesIn({known->seq}).empty()) {
        const auto removed = db.removedPlayers();
        if (std::find(removed.begin(), removed.end(), known->player) != removed.end())
            throw std::runtime_error("game " + id + " is off the boards: its player " + known->player +
                                     " is removed (restore-player puts back those of its games not"
                                     " removed one by one)");
        throw std::runtime_error("game " + id + " is off the boards: it was removed (remove-game)");
    }
    // Kept compressed; written out as the text that replays it.
    const auto record = db.keptRecording(id);
    if (!record) throw std::runtime_error("the service kept no recording of game " + id);
    out << *record;
    out.flush();
    if (!out) throw std::runtime_error("can't write the recording");
    return 0;
}

}  // namespace

const char* Admin::usage() {
    return "usage: huemunch-scores admin COMMAND [ARGS] [--db URL]\n"
           "  export                   every listed game as a JSON line on standard output\n"
           "  import                   list the games of such lines from standard input, as they are (nothing is\n"
           "                           replayed; a game id listed already is skipped)\n"
           "  remove-game ID           take a game off the boards\n"
           "  remove-player ID         take a player's games off the boards; the player's further games get 403\n"
           "  restore-player ID        put a removed player's games back\n"
           "  top MODE [N]             the best N (default 10) of mode 1, 2 or 3, with player and game ids\n"
           "  show-game ID             write a listed game's recording (watch it: huemunch --script FILE)\n"
           "Every running copy of the service follows a change within a second.\n";
}

int Admin::run(const std::vector<std::string>& args, const std::string& defaultDatabase, std::istream& in,
               std::ostream& out, std::ostream& err) {
    std::string url = defaultDatabase;
    std::vector<std::string> words;
    try {
        // --db may stand anywhere among the words, and the last one given wins. --help ends the
        // run as soon as it is met, before the command is looked at or a database opened.
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--db") {
                if (i + 1 >= args.size()) throw BadCommandLine("--db wants a value");
                url = args[++i];
            } else if (args[i] == "--help") {
                out << usage();
                return 0;
            } else {
                words.push_back(args[i]);
            }
        }
        if (words.empty()) throw BadCommandLine("admin wants a command");
        const std::string command = words[0];
        const std::vector<std::string> rest(words.begin() + 1, words.end());
        // Demands exactly `n` arguments after the command; the checks below read rest[0] after it
        // has passed.
        auto wants = [&](std::size_t n) {
            if (rest.size() != n)
                throw BadCommandLine(command + " wants " + (n ? std::to_string(n) : std::string("no")) +
                                     (n == 1 ? " argument" : " arguments"));
        };
        std::string id;
        int mode = 0, n = 10;
        if (command == "export" || command == "import") {
            wants(0);
        } else if (command == "remove-game" || command == "remove-player" || command == "restore-player" ||
                   command == "show-game") {
            wants(1);
            id = idArgument(command, rest[0]);
        } else if (command == "top") {
            if (rest.empty() || rest.size() > 2) throw BadCommandLine("top wants MODE [N]");
            // The length is tested first, so "12" can't pass as mode 1 and an empty argument isn't
            // indexed. For '2' the subtraction gives 2.
            if (rest[0].size() != 1 || !GameModes::isMode(rest[0][0] - '0'))
                throw BadCommandLine("top's MODE is " + GameModes::listed(false));
            mode = rest[0][0] - '0';
            if (rest.size() == 2) {
                const std::string& t = rest[1];
                // At most seven digits keep the value within an int, and digits alone keep out
                // signs and trailing letters. stoi comes last in the test, so it isn't given text
                // that would make it throw.
                if (t.empty() || t.size() > 7 || t.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoi(t) < 1)
                    throw BadCommandLine("top's N is a whole number from 1 to 9999999");
                n = std::stoi(t);
            }
        } else {
            throw BadCommandLine("unknown admin command '" + command.substr(0, 40) + "'");
        }
        // Opened after the arguments have passed their checks, so a mistyped command ends with
        // status 2 without a connection.
        auto db = Database::open(url);
        db->prepare();
        if (command == "export") return exportGames(*db, out, err);
        if (command == "import") return importGames(*db, in, err);
        if (command == "top") return top(*db, mode, n, out);
        if (command == "show-game") return showGame(*db, id, out);
        // Unknown commands were refused above, so what is left is remove-game, remove-player or
        // restore-player.
        return change(*db, command, id, err);
    } catch (const BadCommandLine& e) {
        // This handler has to stand before the general one: BadCommandLine is a std::exception
        // too, and would otherwise end with status 1 and no hint at --help.
        err << "huemunch-scores admin: " << e.what() << " (see huemunch-scores admin --help)\n";
        return 2;
    } catch (const std::exception& e) {
        err << "huemunch-scores admin: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace scores
