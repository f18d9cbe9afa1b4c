#pragma once
// JSON in and out, as far as the game's own messages need it: a parsed value
// tree (numbers as doubles, objects as ordered members) and string quoting.
// Input from outside never throws or crashes: text that isn't JSON parses to
// nothing, and a missing member or a member of another type reads as null.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Json {
public:
    enum class Type { Null, Boolean, Number, String, Array, Object };

    Json() = default;
    static Json ofBoolean(bool v);
    static Json ofNumber(double v);

    // The whole text as one value; nullopt when it isn't JSON (or is nested
    // deeper than 64 levels).
    static std::optional<Json> parse(std::string_view text);
    // A JSON string literal, quotes included; bytes that aren't UTF-8 become
    // the replacement character.
    static std::string quote(std::string_view text);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    // A member of an object, or null.
    const Json& operator[](std::string_view name) const;
    // The elements of an array (empty for anything else).
    const std::vector<Json>& items() const { return items_; }
    // The value as text, number or flag; `otherwise` when it is another type.
    std::string text(std::string otherwise = "") const;
    double number(double otherwise = 0) const;
    bool flag(bool otherwise = false) const;
    // A whole number in [lowest, highest]; `otherwise` when it isn't one.
    long long integer(long long lowest, long long highest, long long otherwise) const;

private:
    friend class JsonReader;
    Type type_ = Type::Null;
    bool boolean_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<Json> items_;                          // Array
    std::vector<std::pair<std::string, Json>> members_;  // Object
};

}  // namespace engine
