/*
 * Gives each id its position in ids_ as its number, and finds it again through slots_, a hash
 * table with linear probing. The table's size is a power of two and at least twice the number of
 * ids, so a mask serves as the remainder and a search meets a free slot. Growing lays out the
 * slots anew but leaves the numbers as they are. Nothing here locks, so callers must keep a change
 * apart from other calls.
 */
#include "scores/PlayerIndex.h"

#include <algorithm>
#include <array>

namespace scores {

// Takes lower-case hex digits and hyphens without checking them; the first 16 digits fill hi, the
// rest lo.
PlayerIndex::Id PlayerIndex::idOf(std::string_view canonical) {
    Id id{0, 0};
    int n = 0;
    for (const char c : canonical) {
        if (c == '-') continue;
        const std::uint64_t v = static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        (n < 16 ? id.hi : id.lo) = ((n < 16 ? id.hi : id.lo) << 4) | v;
        ++n;
    }
    return id;
}

std::size_t PlayerIndex::hashOf(const Id& id) {
    // Random ids, but with fixed version bits: mix both halves.
    std::uint64_t h = id.hi * 0x9e3779b97f4a7c15ULL ^ id.lo;
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// slots_ must not be empty, or the mask would wrap to all ones; intern and find test for that
// first.
std::size_t PlayerIndex::slotOf(const Id& id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hashOf(id) & mask;
    while (slots_[at] != 0 && !(ids_[slots_[at] - 1] == id)) at = (at + 1) & mask;
    return at;
}

void PlayerIndex::grow(std::size_t slots) {
    slots_.assign(slots, 0);
    for (std::size_t i = 0; i < ids_.size(); ++i) slots_[slotOf(ids_[i])] = static_cast<std::uint32_t>(i + 1);
}

// Counts players in all, not further ones: 1000 need 2048 slots, and interning up to that many
// won't lay the table out again.
void PlayerIndex::reserve(std::size_t players) {
    ids_.reserve(players);
    std::size_t slots = 1024;
    while (slots < players * 2) slots *= 2;
    if (slots > slots_.size()) grow(slots);
}

std::uint32_t PlayerIndex::intern(std::string_view canonical) {
    if (slots_.empty()) grow(1024);
    const Id id = idOf(canonical);
    std::size_t at = slotOf(id);
    if (slots_[at] != 0) return slots_[at] - 1;
    ids_.push_back(id);
    const auto number = static_cast<std::uint32_t>(ids_.size() - 1);
    // The 513th id in 1024 slots doubles them. It is already in ids_, so grow places it too; `at`
    // belongs to the old layout by then.
    if (ids_.size() * 2 > slots_.size()) {
        grow(slots_.size() * 2);
    } else {
        slots_[at] = number + 1;
    }
    return number;
}

void PlayerIndex::intern(const std::vector<std::string_view>& canonical, std::vector<std::uint32_t>& numbers) {
    if (slots_.empty()) grow(1024);
    // In groups: first every slot is asked of memory, then the ids they name,
    // then each is looked up with both at hand.
    constexpr std::size_t kGroup = 16;
    numbers.resize(canonical.size());
    std::array<Id, kGroup> ids{};
    std::array<std::size_t, kGroup> slots{};
    for (std::size_t start = 0; start < canonical.size(); start += kGroup) {
        const std::size_t n = std::min(kGroup, canonical.size() - start);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = 0; i < n; ++i) {
            ids[i] = idOf(canonical[start + i]);
            slots[i] = hashOf(ids[i]) & mask;
            __builtin_prefetch(&slots_[slots[i]]);
        }
        for (std::size_t i = 0; i < n; ++i)
            if (slots_[slots[i]] != 0) __builtin_prefetch(&ids_[slots_[slots[i]] - 1]);
        for (std::size_t i = 0; i < n; ++i) {
            // Searched anew rather than taken from slots[i]: an earlier id of the group may have
            // filled that slot or made the table grow, and an id given twice must find its first
            // number.
            const std::size_t at = slotOf(ids[i]);
            if (slots_[at] != 0) {
                numbers[start + i] = slots_[at] - 1;
                continue;
            }
            ids_.push_back(ids[i]);
            const auto number = static_cast<std::uint32_t>(ids_.size() - 1);
            numbers[start + i] = number;
            if (ids_.size() * 2 > slots_.size()) grow(slots_.size() * 2);
            else slots_[at] = number + 1;
        }
    }
}

std::optional<std::uint32_t> PlayerIndex::find(std::string_view canonical) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t at = slotOf(idOf(canonical));
    if (slots_[at] == 0) return std::nullopt;
    return slots_[at] - 1;
}

// `player` must be below size(). Digit 0 is the top four bits of hi (shift 60), digit 16 those of
// lo.
std::string PlayerIndex::text(std::uint32_t player) const {
    static const char kHex[] = "0123456789abcdef";
    const Id& id = ids_[player];
    std::string out;
    out.reserve(36);
    for (int n = 0; n < 32; ++n) {
        if (n == 8 || n == 12 || n == 16 || n == 20) out += '-';
        const std::uint64_t word = n < 16 ? id.hi : id.lo;
        out += kHex[(word >> (4 * (15 - n % 16))) & 15];
    }
    return out;
}

}  // namespace scores
