/*
 * Turns JSON text into a tree of Json values by recursive descent, and builds JSON text out of
 * strings, numbers and flags. Json::parse runs one JsonReader over the text: value() looks at the
 * next byte and hands over to the routine for that kind of value, which moves the shared position
 * at_ forward as it consumes bytes. A false return means failure and goes straight up the chain,
 * with the sentence left in error. JsonObject works the other way, appending members to an object
 * that stays open until str() adds the closing brace.
 */
#include "scores/Json.h"

#include <charconv>
#include <cstdio>

namespace scores {

namespace {
// Arrays and objects recurse through value(), so this bounds how much stack a document can use.
constexpr int kMaxDepth = 32;
// Up to this size a double holds every whole number exactly, so readers that keep numbers as
// doubles see the same value.
constexpr std::int64_t kMaxExact = 9007199254740992;  // 2^53
}  // namespace

// Good for one document, as at_ is not reset. It holds only a view, so the text must outlive it.
// at_ never passes text_.size(), and the substr calls rely on that: substr throws when its start
// lies past the end.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    bool document(Json& out) {
        space();
        if (!value(out, 0)) return false;
        space();
        if (at_ != text_.size()) return fail("there is more after the JSON value");
        return true;
    }
    std::string error;

private:
    // Keeps the first sentence, and returns false so that callers can write return fail(...).
    // Bytes count from 0 at the place where reading stood: "[1 2]" fails at byte 3, the 2.
    bool fail(std::string why) {
        if (error.empty()) error = std::move(why) + " (at byte " + std::to_string(at_) + ")";
        return false;
    }
    void space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // substr stops at the end of the text, so a cut-off "tru" simply compares unequal. What
    // follows the word is left to the caller: "truex" gets past here and fails in document() as
    // trailing text.
    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return fail("that is not JSON");
        at_ += word.size();
        return true;
    }

    // Expects at_ on the first byte of the value, with whitespace skipped, and a fresh out,
    // because strings, items and members are appended to what is there.
    bool value(Json& out, int depth) {
        // The outermost value has depth 0 and each array or object adds 1, so 33 nested arrays
        // pass and a 34th fails.
        if (depth > kMaxDepth) return fail("the JSON is nested too deeply");
        if (at_ >= text_.size()) return fail("the JSON ends too early");
        const char c = text_[at_];
        switch (c) {
        case '{': return object(out, depth);
        case '[': return array(out, depth);
        case '"': out.type_ = Json::Type::String; return string(out.text_);
        case 't': out.type_ = Json::Type::Bool; out.bool_ = true; return literal("true");
        case 'f': out.type_ = Json::Type::Bool; out.bool_ = false; return literal("false");
        case 'n': out.type_ = Json::Type::Null; return literal("null");
        default:
            if (c == '-' || (c >= '0' && c <= '9')) return number(out);
            return fail("that is not JSON");
        }
    }

    bool object(Json& out, int depth) {
        out.type_ = Json::Type::Object;
        ++at_;
        space();
        // The empty object is handled before the loop, so a '}' after a comma is still refused:
        // {"a":1,} goes round again and finds no key. array() does the same with ']'.
        if (at_ < text_.size() && text_[at_] == '}') { ++at_; return true; }
        for (;;) {
            space();
            if (at_ >= text_.size() || text_[at_] != '"') return fail("an object's key must be a string");
            std::string key;
            if (!string(key)) return false;
            space();
            if (at_ >= text_.size() || text_[at_] != ':') return fail("a ':' is missing after a key");
            ++at_;
            space();
            Json member;
            if (!value(member, depth + 1)) return false;
            for (const auto& [k, v] : out.members_)
                if (k == key) return fail("the key \"" + key.substr(0, 40) + "\" appears twice");
            out.members_.emplace_back(std::move(key), std::move(member));
            space();
            if (at_ < text_.size() && text_[at_] == ',') { ++at_; continue; }
            if (at_ < text_.size() && text_[at_] == '}') { ++at_; return true; }
            return fail("a ',' or '}' is missing in an object");
        }
    }

    bool array(Json& out, int depth) {
        out.type_ = Json::Type::Array;
        ++at_;
        space();
        if (at_ < text_.size() && text_[at_] == ']') { ++at_; return true; }
        for (;;) {
            space();
            Json item;
            if (!value(item, depth + 1)) return false;
            out.items_.push_back(std::move(item));
            space();
            if (at_ < text_.size() && text_[at_] == ',') { ++at_; continue; }
            if (at_ < text_.size() && text_[at_] == ']') { ++at_; return true; }
            return fail("a ',' or ']' is missing in an array");
        }
    }

    // Checks the grammar by hand and converts only whole numbers. A fraction, an exponent or a
    // size past kMaxExact still gives a valid Number, but its value isn't kept and integer()
    // returns nothing, as for 1.0, 1e3 or 9007199254740993.
    bool number(Json& out) {
        out.type_ = Json::Type::Number;
        const std::size_t start = at_;
        if (text_[at_] == '-') ++at_;
        // Taken after the sign, so that the test for a leading zero treats -01 like 01, while 0
        // and -0 pass with their single digit.
        const std::size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        if (at_ == digits) return fail("a number has no digits");
        if (at_ - digits > 1 && text_[digits] == '0') return fail("a number starts with 0");
        bool whole = true;
        if (at_ < text_.size() && text_[at_] == '.') {
            whole = false;
            ++at_;
            const std::size_t fraction = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == fraction) return fail("a number's fraction has no digits");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            whole = false;
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            const std::size_t exponent = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            if (at_ == exponent) return fail("a number's exponent has no digits");
        }
        if (whole) {
            std::int64_t v = 0;
            const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + at_, v);
            // ec rejects digits that don't fit 64 bits; the range test then rejects those that fit
            // but lie beyond 2^53 either way.
            if (ec == std::errc() && end == text_.data() + at_ && v >= -kMaxExact && v <= kMaxExact) {
                out.wholeNumber_ = true;
                out.integer_ = v;
            }
        }
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // at_ moves only once all four digits are good, so an error points at the first of them.
    bool hex4(unsigned& out) {
        if (at_ + 4 > text_.size()) return fail("a \\u escape is cut short");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(text_[at_ + i]);
            if (h < 0) return fail("a \\u escape wants four hex digits");
            out = out * 16 + static_cast<unsigned>(h);
        }
        at_ += 4;
        return true;
    }
    // Cuts cp into groups of six bits, with the lead byte telling the length: U+00E9 becomes C3 A9
    // and U+20AC becomes E2 82 AC. It doesn't check cp; string() has already refused lone
    // surrogates and joined pairs.
    static void putUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // One UTF-8 sequence starting at at_, checked (no overlongs, surrogates
    // or code points past U+10FFFF), copied to out.
    bool utf8(std::string& out) {
        const auto b = static_cast<unsigned char>(text_[at_]);
        int length = 0;
        unsigned cp = 0, min = 0;
        // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so no
        // branch takes them. min catches the longer overlongs: E0 80 80 decodes to 0, which is
        // below 0x800.
        if (b >= 0xC2 && b <= 0xDF) { length = 2; cp = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { length = 3; cp = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { length = 4; cp = b & 0x07; min = 0x10000; }
        else return fail("the text is not UTF-8");
        if (at_ + length > text_.size()) return fail("the text is not UTF-8");
        for (int i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text_[at_ + i]);
            if ((c & 0xC0) != 0x80) return fail("the text is not UTF-8");
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("the text is not UTF-8");
        out.append(text_.data() + at_, length);
        at_ += length;
        return true;
    }

    // Appends the decoded text to out, starting with at_ on the opening quote and ending just past
    // the closing one. Keys and values both come through here.
    bool string(std::string& out) {
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= text_.size()) return fail("a string is not closed");
            const char c = text_[at_];
            if (c == '"') { ++at_; return true; }
            if (static_cast<unsigned char>(c) < 0x20) return fail("a string holds a control character");
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (!utf8(out)) return false;
                continue;
            }
            if (c != '\\') { out += c; ++at_; continue; }
            if (++at_ >= text_.size()) return fail("a string is not closed");
            // Steps past the escape letter at once, so hex4() starts on the first digit after the
            // u.
            const char e = text_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low = 0;
                    if (text_.substr(at_, 2) != "\\u") return fail("a lone surrogate in a \\u escape");
                    at_ += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return fail("a lone surrogate in a \\u escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return fail("a lone surrogate in a \\u escape");
                }
                putUtf8(out, cp);
                break;
            }
            default: return fail("a string has an unknown escape");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The pointer leads into this object's own list, so it is good only while the Json lives
// unchanged. A value that isn't an object gives nullptr, like a missing key.
const Json* Json::find(std::string_view key) const {
    if (type_ != Type::Object) return nullptr;
    for (const auto& [k, v] : members_)
        if (k == key) return &v;
    return nullptr;
}

std::optional<std::int64_t> Json::integer() const {
    if (type_ != Type::Number || !wholeNumber_) return std::nullopt;
    return integer_;
}

std::optional<bool> Json::boolean() const {
    if (type_ != Type::Bool) return std::nullopt;
    return bool_;
}

std::optional<Json> Json::parse(std::string_view text, std::string& error) {
    JsonReader reader(text);
    Json out;
    // The partly built tree is dropped on failure; on success error is left as it was.
    if (!reader.document(out)) {
        error = reader.error;
        return std::nullopt;
    }
    return out;
}

std::string Json::quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// Begins each member. out_ starts as a lone '{', so a length above 1 means a member is already
// there and a comma is due. Repeated keys are not noticed here, though Json::parse would refuse
// the result.
void JsonObject::key(std::string_view key) {
    if (out_.size() > 1) out_ += ',';
    out_ += Json::quote(key);
    out_ += ':';
}

JsonObject& JsonObject::add(std::string_view k, std::string_view text) {
    key(k);
    out_ += Json::quote(text);
    return *this;
}

// Writes all the digits, even past 2^53, where integer() would no longer give the number back
// after parsing.
JsonObject& JsonObject::add(std::string_view k, std::int64_t number) {
    key(k);
    out_ += std::to_string(number);
    return *this;
}

JsonObject& JsonObject::add(std::string_view k, bool value) {
    key(k);
    out_ += value ? "true" : "false";
    return *this;
}

// The text goes in unquoted and unchecked, so broken JSON here breaks the whole object.
JsonObject& JsonObject::addRaw(std::string_view k, std::string_view json) {
    key(k);
    out_ += json;
    return *this;
}

}  // namespace scores
