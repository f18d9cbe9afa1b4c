/*
 * Keeps one best key per player and the matching entries in rank order, split into short sorted
 * runs. An offered game is first compared with the player's stored best; if it is better, the old
 * entry is erased, the new key stored and the new entry inserted. The stored key is what locates a
 * player's entry, so the two must change together. Lookups pick a run by its last key, then search
 * inside it. No run is left empty, since the index reads each run's last entry.
 */
#include "scores/Ranking.h"

#include <algorithm>

namespace scores {

namespace {
bool entryBefore(const Ranking::Entry& e, const Ranking::Key& k) { return e.key < k; }
}  // namespace

std::optional<Ranking::Key> Ranking::bestOf(std::uint32_t player) const {
    if (dense_) {
        if (player < denseBest_.size() && denseBest_[player].seq != 0) return denseBest_[player];
        return std::nullopt;
    }
    const auto found = sparseBest_.find(player);
    if (found == sparseBest_.end()) return std::nullopt;
    return found->second;
}

// The dense array grows by at least half: at size 1000, player 1000 makes it 1500. The new slots
// have seq 0, which bestOf reads as no game.
void Ranking::setBest(std::uint32_t player, const Key& key) {
    if (dense_) {
        if (player >= denseBest_.size()) denseBest_.resize(std::max<std::size_t>(player + 1, denseBest_.size() * 3 / 2));
        denseBest_[player] = key;
    } else {
        sparseBest_[player] = key;
    }
}

std::size_t Ranking::runOf(const Key& key) const {
    // The first run whose last entry is not before `key`; past them all, the last.
    const auto it = std::lower_bound(lasts_.begin(), lasts_.end(), key);
    // A key worse than the whole board goes to the last run, so insert appends there rather than
    // starting a new run.
    if (it == lasts_.end()) return runs_.empty() ? 0 : runs_.size() - 1;
    return static_cast<std::size_t>(it - lasts_.begin());
}

// Runs before `run` must already be indexed correctly, as the counts build on before_[run - 1].
void Ranking::indexFrom(std::size_t run) {
    lasts_.resize(runs_.size());
    before_.resize(runs_.size());
    for (std::size_t i = run; i < runs_.size(); ++i) {
        lasts_[i] = runs_[i].back().key;
        before_[i] = i == 0 ? 0 : before_[i - 1] + static_cast<std::uint32_t>(runs_[i - 1].size());
    }
}

void Ranking::insert(const Entry& entry) {
    ++size_;
    if (runs_.empty()) {
        runs_.emplace_back().push_back(entry);
        indexFrom(0);
        return;
    }
    const std::size_t r = runOf(entry.key);
    auto& run = runs_[r];
    run.insert(std::lower_bound(run.begin(), run.end(), entry.key, entryBefore), entry);
    if (run.size() >= kRun) {
        // A run reaching 1024 entries becomes two of 512. The upper half is copied out first,
        // because inserting into runs_ may move the runs and leave `run` dangling.
        std::vector<Entry> upper(run.begin() + kRun / 2, run.end());
        run.resize(kRun / 2);
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(r) + 1, std::move(upper));
        return indexFrom(r);
    }
    lasts_[r] = run.back().key;
    // Without a split only the later runs' counts shift, by one each.
    for (std::size_t i = r + 1; i < before_.size(); ++i) ++before_[i];
}

void Ranking::erase(const Key& key) {
    if (runs_.empty()) return;
    const std::size_t r = runOf(key);
    auto& run = runs_[r];
    const auto it = std::lower_bound(run.begin(), run.end(), key, entryBefore);
    if (it == run.end() || !(it->key == key)) return;
    run.erase(it);
    --size_;
    if (run.empty()) {
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(r));
        return indexFrom(r);
    }
    lasts_[r] = run.back().key;
    for (std::size_t i = r + 1; i < before_.size(); ++i) --before_[i];
}

bool Ranking::offer(const Entry& entry) {
    if (const auto best = bestOf(entry.player)) {
        if (!(entry.key < *best)) return false;
        // Erased by the old key, before setBest overwrites it; otherwise the player would stay on
        // the board twice.
        erase(*best);
    }
    setBest(entry.player, entry.key);
    insert(entry);
    return true;
}

void Ranking::remove(std::uint32_t player) {
    const auto best = bestOf(player);
    if (!best) return;
    erase(*best);
    if (dense_) denseBest_[player] = Key{};
    else sparseBest_.erase(player);
}

void Ranking::load(std::vector<Entry> entries) {
    clear();
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (!dense_) sparseBest_.reserve(entries.size());
    std::uint32_t last = 0;
    for (const Entry& e : entries) last = std::max(last, e.player);
    if (dense_ && !entries.empty()) denseBest_.assign(std::size_t{last} + 1, Key{});
    // Runs seven eighths full: room to take games in before the first split.
    std::vector<Entry> run;
    for (const Entry& e : entries) {
        // A player twice: the better came first.
        if (dense_) {
            Key& best = denseBest_[e.player];
            if (best.seq != 0) continue;
            best = e.key;
        } else if (!sparseBest_.emplace(e.player, e.key).second) {
            continue;
        }
        if (run.empty()) run.reserve(kRun);
        run.push_back(e);
        ++size_;
        // With kRun at 1024 a run is closed at 896 entries, so the 128th insert into it causes the
        // split.
        if (run.size() == kRun * 7 / 8) runs_.push_back(std::move(run)), run = {};
    }
    if (!run.empty()) runs_.push_back(std::move(run));
    indexFrom(0);
}

void Ranking::clear() {
    runs_.clear();
    lasts_.clear();
    before_.clear();
    size_ = 0;
    denseBest_.clear();
    sparseBest_.clear();
}

std::pair<std::int64_t, const Ranking::Entry*> Ranking::find(const Key& key) const {
    if (runs_.empty()) return {1, nullptr};
    const std::size_t r = runOf(key);
    const auto& run = runs_[r];
    const auto it = std::lower_bound(run.begin(), run.end(), key, entryBefore);
    // For a key not on the board this is the rank it would take: 896 entries in earlier runs and 4
    // before it in this one give 901.
    const auto rank = std::int64_t{before_[r]} + (it - run.begin()) + 1;
    return {rank, it != run.end() && it->key == key ? &*it : nullptr};
}

std::int64_t Ranking::rankOf(const Key& key) const { return find(key).first; }

const Ranking::Entry* Ranking::entryOf(const Key& key) const { return find(key).second; }

}  // namespace scores
