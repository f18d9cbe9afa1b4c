#pragma once
// Where the player's store lives when no file is named: store.sqlite3 in the
// application's folder of the user's state folder ($XDG_STATE_HOME, or
// ~/.local/state). It used to live in the data folder ($XDG_DATA_HOME, or
// ~/.local/share), which is also where a game installed with
// --prefix ~/.local keeps its pictures, so removing one took the other with
// it. A store found there is moved over on the first start.
#include <string>

namespace engine {

class StoreFolder {
public:
    struct Places {
        std::string state;  // <state folder>/<app>/store.sqlite3: where the store goes
        std::string data;   // <data folder>/<app>/store.sqlite3: where it used to be
        bool operator==(const Places&) const = default;
    };
    // The two places for an application, from the environment; "" for one
    // that no variable leads to.
    static Places placesOf(const std::string& app);

    // The file to open: the state folder's, once a store at the old place is
    // moved there (with its journal files, so nothing of it is lost). When
    // both places hold one, the state folder's is used and the old one left
    // as it is; when the move can't be made, the old one is kept in use. "" (a
    // store in memory) when there is no folder for the store at all. Each of
    // these is said in one line on stderr.
    static std::string settle(const Places& places);
};

}  // namespace engine
