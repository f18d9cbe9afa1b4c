#pragma once
// Every player the boards hold, each given a small number once: the boards
// keep that number, not the 36 characters of an id, in each of their entries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

class PlayerIndex {
public:
    // The number of a canonical id, given it at its first sight.
    std::uint32_t intern(std::string_view canonical);
    // The same for many at once, faster: their slots are fetched from memory
    // together rather than one after the other.
    void intern(const std::vector<std::string_view>& canonical, std::vector<std::uint32_t>& numbers);
    std::optional<std::uint32_t> find(std::string_view canonical) const;
    std::string text(std::uint32_t player) const;
    std::size_t size() const { return ids_.size(); }
    void reserve(std::size_t players);

private:
    struct Id {
        std::uint64_t hi, lo;
        bool operator==(const Id&) const = default;
    };
    static Id idOf(std::string_view canonical);
    static std::size_t hashOf(const Id& id);
    std::size_t slotOf(const Id& id) const;  // where it is, or the empty slot it would take
    void grow(std::size_t slots);

    std::vector<Id> ids_;
    std::vector<std::uint32_t> slots_;  // a number + 1; 0 is free
};

}  // namespace scores
