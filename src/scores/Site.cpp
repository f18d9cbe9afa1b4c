/*
 * Turns a URL path into one regular file under the root folder, with the type, encoding, size and
 * ETag its reply needs. The path is percent-decoded, checked segment by segment, joined to the
 * root and resolved through symbolic links, and the result is compared with the root again. Only
 * then are the .br and .gz copies beside it considered. A request path that fails a step gives
 * nothing instead of throwing, while a bad root folder throws at construction.
 */
#include "scores/Site.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace scores {

extern const char* const kMimeTypes;  // tools/mime-types.txt, embedded by the build

namespace {

// Parsed once, on first use, even when several threads arrive together. A line is an extension, a
// gap of spaces or tabs and a type: "js  text/javascript  # note" maps js to text/javascript.
// Lines without a gap are skipped, and of duplicate extensions the first stays. Keys must be in
// lower case, because typeOf lowers the extension before looking.
const std::map<std::string, std::string, std::less<>>& mimeTable() {
    static const auto table = [] {
        std::map<std::string, std::string, std::less<>> out;
        std::string_view text = kMimeTypes;
        while (!text.empty()) {
            const auto end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
            const auto gap = line.find_first_of(" \t");
            if (gap == std::string_view::npos) continue;
            auto type = line.substr(gap);
            // With only blanks after the gap the search gives npos; the min then empties the type,
            // and the line is dropped below.
            type.remove_prefix(std::min(type.find_first_not_of(" \t"), type.size()));
            while (!type.empty() && (type.back() == ' ' || type.back() == '\t' || type.back() == '\r'))
                type.remove_suffix(1);
            if (!type.empty()) out.emplace(std::string(line.substr(0, gap)), std::string(type));
        }
        return out;
    }();
    return table;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded, with every segment checked; nothing when it would climb
// out or holds a NUL.
std::optional<std::string> relativePath(std::string_view url) {
    std::string decoded;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%') {
            if (i + 2 >= url.size()) return std::nullopt;
            const int a = hexDigit(url[i + 1]), b = hexDigit(url[i + 2]);
            if (a < 0 || b < 0) return std::nullopt;
            decoded += static_cast<char>(a * 16 + b);
            i += 2;
        } else {
            decoded += url[i];
        }
    }
    // Splitting works on the decoded text, so an encoded slash counts as a separator:
    // "/a%2F..%2Fb" becomes a, .. and b, and is refused.
    if (decoded.empty() || decoded.front() != '/') return std::nullopt;
    std::string out;
    std::size_t start = 1;
    while (start <= decoded.size()) {
        std::size_t end = decoded.find('/', start);
        if (end == std::string::npos) end = decoded.size();
        const std::string segment = decoded.substr(start, end - start);
        start = end + 1;
        // Repeated slashes collapse: "//a///b" gives "/a/b".
        if (segment.empty()) continue;
        if (segment == "." || segment == ".." || segment.find('\0') != std::string::npos ||
            segment.find('\\') != std::string::npos)
            return std::nullopt;
        out += "/" + segment;
    }
    // The closing slash is kept because find() takes it as the sign to add index.html; "/" alone
    // comes back as "/".
    if (decoded.back() == '/') out += "/";
    return out;
}

// Whether Accept-Encoding allows `coding` (listed, and not with q=0).
bool accepts(std::string_view header, std::string_view coding) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(',', start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view item = header.substr(start, end - start);
        start = end + 1;
        const auto semi = item.find(';');
        std::string_view name = item.substr(0, semi);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        // The first item with exactly this name decides: "gzip;q=0, br" refuses gzip and allows
        // br.
        if (name != coding) continue;
        if (semi == std::string_view::npos) return true;
        std::string_view q = item.substr(semi + 1);
        while (!q.empty() && q.front() == ' ') q.remove_prefix(1);
        if (q.rfind("q=", 0) != 0) return true;
        return std::strtod(std::string(q.substr(2)).c_str(), nullptr) > 0;
    }
    return false;
}

bool regularFile(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The root is stored resolved because find() compares it with resolved paths; a root reached
// through a link would otherwise match none of them.
Site::Site(std::string folder) {
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real)) throw std::runtime_error("--site " + folder + ": no such folder");
    struct stat st;
    if (::stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error("--site " + folder + " is not a folder");
    root_ = real;
}

std::string Site::typeOf(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension, while
    // "a.tar.gz" is looked up as gz.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    const auto& table = mimeTable();
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto found = table.find(extension);
    return found == table.end() ? "application/octet-stream" : found->second;
}

std::optional<SiteFile> Site::find(std::string_view urlPath, std::string_view acceptEncoding) const {
    const auto rel = relativePath(urlPath);
    if (!rel) return std::nullopt;
    std::string path = root_ + *rel;
    if (path.back() == '/') path += "index.html";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) path += "/index.html";
    // Symbolic links may point anywhere: the real path must stay inside.
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return std::nullopt;
    const std::string resolved = real;
    // The added slash keeps out siblings that share the prefix: for root /srv/site,
    // /srv/site-old/x doesn't match.
    if (resolved.rfind(root_ + "/", 0) != 0 || !regularFile(resolved, st)) return std::nullopt;

    SiteFile file;
    // Taken before a packed copy can replace the path, so app.js sent as app.js.br keeps the type
    // of js.
    file.type = typeOf(resolved);
    file.path = resolved;
    // Brotli comes first and wins when both are accepted. A copy sets compressible even if the
    // client accepts neither, since the reply still depends on the header.
    for (const auto& [suffix, coding] : {std::pair{".br", "br"}, std::pair{".gz", "gzip"}}) {
        struct stat packed;
        const std::string candidate = resolved + suffix;
        if (!regularFile(candidate, packed)) continue;
        file.compressible = true;
        if (file.encoding.empty() && accepts(acceptEncoding, coding)) {
            file.path = candidate;
            file.encoding = coding;
            // Size and ETag below must describe the copy that is sent.
            st = packed;
        }
    }
    file.size = static_cast<std::uint64_t>(st.st_size);
    char tag[80];
    // Size and modification time in nanoseconds, both in hex, then the encoding: a 4096-byte
    // Brotli copy gives "1000-...-br", so each encoding has its own tag.
    std::snprintf(tag, sizeof tag, "\"%llx-%llx%s%s\"", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec),
                  file.encoding.empty() ? "" : "-", file.encoding.c_str());
    file.etag = tag;
    return file;
}

}  // namespace scores
