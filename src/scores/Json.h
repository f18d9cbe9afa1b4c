#pragma once
// A small JSON reader and writer for the scores API: bodies are small objects
// of strings and numbers, so a value tree is plenty.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Json() = default;
    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }

    // The member `key` of an object, or nullptr.
    const Json* find(std::string_view key) const;
    const std::string* string() const { return type_ == Type::String ? &text_ : nullptr; }
    // A whole number within +-2^53, written without fraction or exponent.
    std::optional<std::int64_t> integer() const;
    std::optional<bool> boolean() const;
    const std::vector<Json>& items() const { return items_; }

    // Parses `text` (UTF-8, one value, nothing after it but whitespace).
    // On failure returns nothing and puts a sentence into `error`.
    static std::optional<Json> parse(std::string_view text, std::string& error);

    // `text` as a JSON string literal, quotes included.
    static std::string quote(std::string_view text);

private:
    friend class JsonReader;
    Type type_ = Type::Null;
    bool bool_ = false;
    bool wholeNumber_ = false;
    std::int64_t integer_ = 0;
    std::string text_;  // a string's value
    std::vector<Json> items_;
    std::vector<std::pair<std::string, Json>> members_;
};

// Writes an object member by member: {"a":1,"b":"x"}.
class JsonObject {
public:
    JsonObject& add(std::string_view key, std::string_view text);
    JsonObject& add(std::string_view key, const char* text) { return add(key, std::string_view(text)); }
    JsonObject& add(std::string_view key, std::int64_t number);
    JsonObject& add(std::string_view key, int number) { return add(key, std::int64_t{number}); }
    JsonObject& add(std::string_view key, bool value);
    // `json` is already JSON (an object, an array, null).
    JsonObject& addRaw(std::string_view key, std::string_view json);
    std::string str() const { return out_ + "}"; }

private:
    void key(std::string_view key);
    std::string out_ = "{";
};

}  // namespace scores
