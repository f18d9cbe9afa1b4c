/*
 * Callers queue listings under the mutex; one thread swaps out the whole queue, commits it through
 * listAll and hands each callback its outcome. The blocking list() wraps the queued one in a
 * promise. Destruction drains the queue before joining.
 */
#include "scores/GroupCommit.h"

#include <vector>

namespace scores {

// thread_ is declared last, so the mutex and queue exist before run() uses them.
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

void GroupCommit::list(Listing listing, Then then) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(listing), std::move(then)});
    }
    wake_.notify_one();
}

bool GroupCommit::list(ListedGame& game) {
    std::promise<bool> listed;
    std::future<bool> done = listed.get_future();
    // The reference captures hold because get() blocks until this has run; called on the
    // committing thread, it would wait forever.
    list({game, std::nullopt, "", false}, [&](const Listing& stored, const ListingOutcome& outcome, std::exception_ptr failed) {
        if (failed) return listed.set_exception(failed);
        game = stored.game;
        listed.set_value(outcome.what == ListingOutcome::What::listed);
    });
    return done.get();
}

void GroupCommit::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Empty here means stopping_ is set: queued listings are committed first.
        if (queue_.empty()) return;
        std::vector<Waiting> batch(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        lock.unlock();
        std::vector<Listing> listings;
        listings.reserve(batch.size());
        for (Waiting& w : batch) listings.push_back(std::move(w.listing));
        std::vector<ListingOutcome> outcomes;
        std::exception_ptr failed;
        try {
            outcomes = database_.listAll(listings);
        } catch (...) {
            // The whole batch was rolled back: each of its callers hears why.
            failed = std::current_exception();
        }
        // After a throw these are default outcomes, which read as listed, so callbacks must check
        // `failed` first.
        outcomes.resize(listings.size());
        for (std::size_t i = 0; i < batch.size(); ++i) batch[i].then(listings[i], outcomes[i], failed);
        lock.lock();
    }
}

}  // namespace scores
