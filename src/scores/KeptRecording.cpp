/*
 * Turns a recording into prefixed base64 text of its zlib stream and back, and hashes a play into
 * a key of fixed length. Packing compresses first and encodes after; unpacking checks the prefix,
 * decodes, then inflates. When the compressor fails, the record is kept as plain text, and the
 * missing prefix tells unpacking to hand it back unchanged.
 */
#include "scores/KeptRecording.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>

namespace scores {

namespace {

constexpr std::string_view kPrefix = "deflate:";
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four digits, and a last group of one or two bytes is filled up with "=". The
// byte 0x41 alone gives v = 0x410000, digits 16 and 16, so "QQ==".
std::string toBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
    if (text.size() % 4) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // "=" may stand only as the third or fourth character of the last group, and no digit
            // may follow it: "QQ==" gives one byte, "QQ=A" nothing.
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            const int d = value(c);
            if (d < 0 || pad) return std::nullopt;
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        out += static_cast<char>((v >> 16) & 0xff);
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xff);
        if (pad < 1) out += static_cast<char>(v & 0xff);
    }
    return out;
}

// The start value is the caller's, so one text can yield two different hashes; the product wraps
// at 64 bits.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash) {
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

std::string KeptRecording::pack(std::string_view record) {
    // One compressor a thread, reset for each recording: setting one up
    // (its quarter megabyte of tables) cost as much as compressing a game.
    struct Deflater {
        z_stream z{};
        bool ready = deflateInit(&z, Z_BEST_COMPRESSION) == Z_OK;
        ~Deflater() {
            if (ready) deflateEnd(&z);
        }
    };
    thread_local Deflater deflater;
    z_stream& z = deflater.z;
    if (!deflater.ready || deflateReset(&z) != Z_OK) return std::string(record);  // kept as it is: still readable
    // deflateBound is the most the stream can need, so the single deflate call with Z_FINISH has
    // room to end. What avail_out has left over is cut off afterwards.
    std::string bytes(deflateBound(&z, static_cast<uLong>(record.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(record.data()));
    z.avail_in = static_cast<uInt>(record.size());
    z.next_out = reinterpret_cast<Bytef*>(bytes.data());
    z.avail_out = static_cast<uInt>(bytes.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return std::string(record);
    bytes.resize(bytes.size() - z.avail_out);
    return std::string(kPrefix) + toBase64(bytes);
}

std::optional<std::string> KeptRecording::unpack(std::string_view kept) {
    if (kept.substr(0, kPrefix.size()) != kPrefix) return std::string(kept);
    const auto bytes = fromBase64(kept.substr(kPrefix.size()));
    if (!bytes) return std::nullopt;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes->data()));
    z.avail_in = static_cast<uInt>(bytes->size());
    std::string out;
    char chunk[65536];
    int status = Z_OK;
    // Each round hands over up to 64 KiB. A stream cut short ends the loop too: with no input left
    // and no progress, inflate returns Z_BUF_ERROR, and anything but Z_STREAM_END gives nothing
    // below.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
        // Far more than any recording the service takes: a damaged stream
        // can't make it hold more.
        if (out.size() > (std::size_t{64} << 20)) status = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

std::string KeptRecording::playKey(std::string_view play) {
    // Two 64-bit FNV-1a hashes from different starts: copies are rare, and
    // a false match would refuse an honest game.
    char text[33];
    // Zero padding keeps each half at 16 digits, so the key is 32 long whatever the hashes are;
    // the 33rd char is the terminator.
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(fnv1a(play, 14695981039346656037ULL)),
                  static_cast<unsigned long long>(fnv1a(play, 0x84222325cbf29ce4ULL ^ play.size())));
    return text;
}

}  // namespace scores
