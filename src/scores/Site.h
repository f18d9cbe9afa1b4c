#pragma once
// The web build's files, served beside the API from one origin.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace scores {

struct SiteFile {
    std::string path;      // the file to send (maybe its .br or .gz)
    std::string type;      // Content-Type
    std::string encoding;  // "", "br" or "gzip"
    std::string etag;
    std::uint64_t size = 0;
    bool compressible = false;  // has a precompressed copy: the reply varies by Accept-Encoding
};

class Site {
public:
    explicit Site(std::string folder);  // throws std::runtime_error
    // The file for a URL path (query removed), or nothing when there is none
    // or the path would leave the folder.
    std::optional<SiteFile> find(std::string_view urlPath, std::string_view acceptEncoding) const;
    static std::string typeOf(std::string_view path);

private:
    std::string root_;  // real path, no trailing slash
};

}  // namespace scores
