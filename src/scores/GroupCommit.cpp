#include "scores/GroupCommit.h"

#include <vector>

namespace scores {

GroupCommit::GroupCommit(Database& database, std::function<void()> started)
    : database_(database), thread_([this, started = std::move(started)] {
          if (started) started();
          run();
      }) {}

GroupCommit::~GroupCommit() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void GroupCommit::list(ListedGame game, std::optional<std::string> keep, Then then) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(game), std::move(keep), std::move(then)});
    }
    wake_.notify_one();
}

bool GroupCommit::list(ListedGame& game) {
    std::promise<bool> listed;
    std::future<bool> done = listed.get_future();
    list(game, std::nullopt, [&](const ListedGame& stored, bool isNew, std::exception_ptr failed) {
        if (failed) return listed.set_exception(failed);
        game = stored;
        listed.set_value(isNew);
    });
    return done.get();
}

void GroupCommit::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        std::vector<Waiting> batch(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        lock.unlock();
        std::vector<ListedGame> games;
        std::vector<const std::string*> records;
        games.reserve(batch.size());
        for (const Waiting& w : batch) {
            games.push_back(w.game);
            records.push_back(w.keep ? &*w.keep : nullptr);
        }
        std::vector<bool> listed;
        std::exception_ptr failed;
        try {
            listed = database_.insertAll(games, records);
        } catch (...) {
            // The whole batch was rolled back: each of its callers hears why.
            failed = std::current_exception();
        }
        for (std::size_t i = 0; i < batch.size(); ++i) batch[i].then(games[i], !failed && listed[i], failed);
        lock.lock();
    }
}

}  // namespace scores
