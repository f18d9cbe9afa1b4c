/*
 * Reads JSON text into a tree of Json values and writes strings back out as JSON literals.
 * Json::parse runs a JsonReader, whose methods share one cursor, i_, into the text: value() looks
 * at the next character and hands over to the reader for that kind, and array() and object() call
 * value() again for what they hold. The first false ends the whole parse. Afterwards the tree is
 * read through accessors that return a fallback or a shared null value instead of failing, while
 * quote() works alone and needs no tree.
 */
#include "engine/Json.h"

#include <cmath>
#include <cstdlib>

#include "engine/Utf8.h"

namespace engine {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it isn't one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass 0x10FFFF, so neither
    // range is accepted as a lead byte. For E2 82 AC the lead gives n = 3 and cp = 2, and the two
    // continuation bytes make it 0x82, then 0x20AC.
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum turns away overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are
    // refused because they have no UTF-8 form.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// One shared null, so that operator[] can return a reference even for a missing member. Its own
// member list is empty, so a chained lookup such as j["a"]["b"] ends here too.
const Json& nullValue() {
    static const Json none;
    return none;
}

}  // namespace

// A recursive-descent reader over the text; every failure returns false and
// the whole parse gives nothing.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // Only blanks may follow the value: "1 2" stops with the cursor before the 2 and is refused.
    bool document(Json& out) {
        if (!value(out, 0)) return false;
        blanks();
        return i_ == s_.size();
    }

private:
    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Moves the cursor only on a match. It doesn't check what follows the word; in "truex" the x
    // is refused by whichever caller next expects a comma, a closing bracket or the end.
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    bool value(Json& out, int depth) {
        // The outermost value has depth 0 and each array or object passes depth + 1 to its
        // contents. The limit bounds the recursion, so deeply nested input can't use up the stack.
        if (depth > 64) return false;
        blanks();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            out.type_ = Json::Type::String;
            return string(out.string_);
        }
        if (literal("true")) return out = Json::ofBoolean(true), true;
        if (literal("false")) return out = Json::ofBoolean(false), true;
        if (literal("null")) return out = Json(), true;
        return number(out);
    }
    // Needs at least one digit in each part that is begun, so "-", ".5", "1." and "1e" all fail.
    // Anything that starts no other kind of value also ends up here and fails at the first
    // digits().
    bool number(Json& out) {
        const std::size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        auto digits = [&] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ > from;
        };
        if (!digits()) return false;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!digits()) return false;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return false;
        }
        const std::string text(s_.substr(start, i_ - start));
        // strtod reads the C locale's way only for this grammar: no comma.
        const double v = std::strtod(text.c_str(), nullptr);
        // An exponent too large for a double, as in 1e999, comes back from strtod as infinity and
        // fails the parse.
        if (!std::isfinite(v)) return false;
        out = Json::ofNumber(v);
        return true;
    }
    // Reads four hex digits, most significant first, and leaves the cursor just past them: "00e9"
    // gives 0xE9.
    bool hex4(unsigned& cp) {
        if (i_ + 4 > s_.size()) return false;
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            cp <<= 4;
            if (h >= '0' && h <= '9') cp |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') cp |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') cp |= static_cast<unsigned>(h - 'A' + 10);
            else return false;
        }
        return true;
    }
    bool string(std::string& out) {
        ++i_;  // the opening quote
        out.clear();
        while (i_ < s_.size()) {
            // Unsigned, so that bytes from 0x80 up don't turn negative and fall under the control
            // character test below. Those bytes are copied as they stand.
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                ++i_;
                continue;
            }
            if (++i_ >= s_.size()) return false;
            const char e = s_[i_++];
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
                if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
                    i_ += 2;
                    unsigned low = 0;
                    if (!hex4(low)) return false;
                    cp = low >= 0xDC00 && low <= 0xDFFF ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
                } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                appendUtf8(out, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    bool array(Json& out, int depth) {
        ++i_;
        out = Json();
        out.type_ = Json::Type::Array;
        blanks();
        // The empty array is settled before the loop, which demands a value each time round; that
        // is why "[1,]" fails.
        if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
        for (;;) {
            Json item;
            if (!value(item, depth + 1)) return false;
            out.items_.push_back(std::move(item));
            blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ']') return ++i_, true;
            if (s_[i_++] != ',') return false;
        }
    }
    bool object(Json& out, int depth) {
        ++i_;
        out = Json();
        out.type_ = Json::Type::Object;
        blanks();
        if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
        for (;;) {
            blanks();
            std::string name;
            if (i_ >= s_.size() || s_[i_] != '"' || !string(name)) return false;
            blanks();
            if (i_ >= s_.size() || s_[i_++] != ':') return false;
            Json member;
            if (!value(member, depth + 1)) return false;
            // Members keep the order of the text, and a repeated name is stored again rather than
            // replacing the first.
            out.members_.emplace_back(std::move(name), std::move(member));
            blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == '}') return ++i_, true;
            if (s_[i_++] != ',') return false;
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

Json Json::ofBoolean(bool v) {
    Json j;
    j.type_ = Type::Boolean;
    j.boolean_ = v;
    return j;
}

Json Json::ofNumber(double v) {
    Json j;
    j.type_ = Type::Number;
    j.number_ = v;
    return j;
}

std::optional<Json> Json::parse(std::string_view text) {
    Json out;
    if (!JsonReader(text).document(out)) return std::nullopt;
    return out;
}

// A linear search in which the first of several equal names wins. The reference points into this
// value's own members, so it must not outlive them.
const Json& Json::operator[](std::string_view name) const {
    for (const auto& [key, value] : members_)
        if (key == name) return value;
    return nullValue();
}

// These three never convert: the string "5" read with number() gives `otherwise`.
std::string Json::text(std::string otherwise) const { return type_ == Type::String ? string_ : otherwise; }
double Json::number(double otherwise) const { return type_ == Type::Number ? number_ : otherwise; }
bool Json::flag(bool otherwise) const { return type_ == Type::Boolean ? boolean_ : otherwise; }

long long Json::integer(long long lowest, long long highest, long long otherwise) const {
    // 3.0 passes as 3 and 3.5 doesn't; NaN fails too, as it equals nothing. The range is tested
    // before the cast because casting a double that long long can't hold is undefined.
    if (type_ != Type::Number || number_ != std::floor(number_)) return otherwise;
    if (number_ < static_cast<double>(lowest) || number_ > static_cast<double>(highest)) return otherwise;
    return static_cast<long long>(number_);
}

std::string Json::quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Text that isn't UTF-8 would make the whole line unreadable to a
            // JSON reader; such bytes become the replacement character.
            if (const std::size_t n = utf8Length(text, i)) {
                out.append(text.substr(i, n));
                i += n;
            } else {
                out += "\\ufffd";
                // Steps over a single byte, so a valid sequence right after a bad byte is still
                // found. A cut-off E2 82 at the end gives two replacement characters.
                ++i;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

}  // namespace engine
