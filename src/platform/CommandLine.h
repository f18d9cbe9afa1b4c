#pragma once
// Reading the command line into Options. The options and their spelling are a
// fixed interface (see Options.h); anything the parser doesn't know is an
// error rather than a guess.
#include <string>
#include <string_view>

#include "engine/Geometry.h"
#include "platform/Options.h"
#include "replay/Script.h"

class CommandLine {
public:
    // Exit status for a command line (or script) that can't be used.
    static constexpr int UsageError = 2;
    // Larger frames than this would ask for screenshots of gigabytes; no
    // screen we run on comes near it. (The web page takes it from here too.)
    static constexpr int kMaxFrameSide = Script::kMaxFrameSide;

    // Fills `options` from argv[1..]. On a bad argument returns false with a
    // one-line description in `error` (no trailing newline).
    static bool parse(int argc, const char* const* argv, Options& options, std::string& error);

    // The text --help prints.
    static const char* usage();
    // The line --version prints, without the line end.
    static std::string versionLine();

    // "WxH" with two positive integers; false for anything else.
    static bool parseFrame(std::string_view text, engine::Size& frame);
    // A size as parseFrame reads it, in whole pixels.
    static std::string frameText(engine::Size frame);
    // A decimal integer with an optional sign that fits an int.
    static bool parseInt(std::string_view text, int& value);

    // The folder holding sd/, hd1/ and hd2/: `given` if set, else
    // share/huemunch beside the running executable if it exists (an installed
    // game), else the build's folder if it exists, else the configured
    // install folder.
    static std::string resourceFolder(const std::string& given);
    // An http:// or https:// URL of a host (a name of at most 253
    // characters, an IPv4 address or a bracketed IPv6 one), an optional port
    // from 1 to 65535 and a path, nothing else.
    static bool isServiceUrl(std::string_view url);
    // The start options (from the command line or a recording's header) make
    // a screen that plays: the three-colour instructions lead on only to
    // Classic or Casual, so they are opened with one of those modes. False
    // with what is wrong in `error` (one line, without the program's name).
    static bool checkStart(const Options& options, std::string& error);
};
