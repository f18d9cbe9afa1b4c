#include "scores/GroupCommit.h"

#include <vector>

namespace scores {

GroupCommit::GroupCommit(Database& database) : database_(database), thread_([this] { run(); }) {}

GroupCommit::~GroupCommit() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool GroupCommit::list(ListedGame& game) {
    Waiting waiting{&game, {}};
    std::future<bool> listed = waiting.listed.get_future();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&waiting);
    }
    wake_.notify_one();
    return listed.get();
}

void GroupCommit::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        std::vector<Waiting*> batch(queue_.begin(), queue_.end());
        queue_.clear();
        lock.unlock();
        std::vector<ListedGame> games;
        games.reserve(batch.size());
        for (const Waiting* w : batch) games.push_back(*w->game);
        try {
            const std::vector<bool> listed = database_.insertAll(games);
            for (std::size_t i = 0; i < batch.size(); ++i) {
                *batch[i]->game = games[i];
                batch[i]->listed.set_value(listed[i]);
            }
        } catch (...) {
            // The whole batch was rolled back: each of its callers hears why.
            for (Waiting* w : batch) w->listed.set_exception(std::current_exception());
        }
        lock.lock();
    }
}

}  // namespace scores
