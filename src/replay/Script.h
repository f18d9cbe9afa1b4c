#pragma once
// A script for the headless driver: one command a line, '#' starts a comment,
// a line at most MaxLineLength bytes. A file is checked whole before anything
// runs, so a typo on the last line never leaves a half-played game behind; a
// stream is checked line by line as it arrives (ScriptStream). The commands
// and their spelling are a fixed interface that tools outside the code rely
// on.
//
//   wait SECONDS        round(SECONDS * 60) steps; SECONDS a non-negative decimal
//   frames N            N steps (at most 2^53, as for wait)
//   down|move|up|cancel ID X Y
//                       touch ID at frame pixel X, Y (origin top left)
//   tap X Y             down 0, one step, up 0, one step
//   key NAME            a released key: back, backspace, menu, enter, up, down,
//                       left, right, center, play
//   background, foreground
//   snapshot            one JSON line of what is on screen
//   screenshot NAME     NAME.png in the screenshots folder
//   autoplay on|off
//   sound on|off        what the M key does: sound on or off (and stored)
//   resize WxH          the screen becomes W x H pixels, as a window being
//                       resized
//   safe-area L T R B   the screen's safe insets become these, in pixels
//                       (a notch turned to the other side)
//   wait-sent [SECONDS] real time, at most SECONDS (default 30), until no
//                       finished game waits to be sent or each has been
//                       tried once, and no board is being read
//
// A recording starts with header commands, which set up the run before the
// game starts and are allowed only before the first other command:
//   rules ID            the rules id the recording was made under
//   frame WxH           the screen in pixels at start (as --frame)
//   scene NAME, mode N, level N, mute
//                       the start options (as --scene, --mode, --level, --mute)
//   store KEY VALUE     a stored key's value at start; with any of these the
//                       run plays on a store in memory holding just them
//   insets L T R B      the screen's safe insets at start, in pixels
//   draws N             the candies' random sequence at start, as the number
//                       of numbers drawn from it since its run began
//
// Nothing here belongs to the game's play: the scores service reads
// recordings with the same code.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ScriptCommand {
    enum class Kind {
        Steps,  // wait and frames
        Down,
        Move,
        Up,
        Cancel,
        Tap,
        Key,
        Background,
        Foreground,
        Snapshot,
        Screenshot,
        Autoplay,
        Sound,
        Resize,
        WaitSent,
        SafeArea,
        // the header
        Rules,
        Frame,
        Scene,
        Mode,
        Level,
        Mute,
        Store,
        Insets,
        Draws,
    };
    // Rules to Store: allowed only before the first other command.
    bool isHeader() const { return kind >= Kind::Rules; }

    Kind kind = Kind::Steps;
    int line = 0;             // 1-based line in the script
    std::uint64_t steps = 0;  // Steps
    int touchId = 0;          // Down, Move, Up, Cancel
    float x = 0, y = 0;       // touches and Tap, frame pixels
    int keyCode = 0;          // Key (engine::KeyCode)
    std::string name;         // Screenshot: the file name without ".png"; Rules: the id;
                              // Scene: the screen; Store: the key
    bool on = false;          // Autoplay, Sound
    float width = 0, height = 0;  // Resize and Frame, screen pixels
    int value = 0;                // Mode, Level, Store
    double seconds = 0;           // WaitSent: real seconds at most
    float insets[4] = {};         // Insets and SafeArea: left, top, right, bottom
    std::uint64_t draws = 0;      // Draws
};

struct ScriptError {
    int line = 0;
    std::string message;
    // "script:LINE: message"
    std::string describe() const;
};

class Script {
public:
    // A longer line is an error: a stream that never sends a line end can't
    // make the game hold more than this.
    static constexpr std::size_t MaxLineLength = 4096;
    // The largest screen side a frame may name, as --frame.
    static constexpr int kMaxFrameSide = 16384;

    // Checks a script one line at a time, counting lines and holding the
    // header commands to the start: what parse does for a whole text, for a
    // stream that is run as it comes.
    class LineReader {
    public:
        enum class Result { Nothing, Command, Error };
        // One line without its line end: blank or a comment (Nothing), a
        // command (into `command`) or a bad line (into `error`).
        Result read(std::string_view line, ScriptCommand& command, ScriptError& error);
        int lineNumber() const { return lineNumber_; }

    private:
        int lineNumber_ = 0;
        bool pastHeader_ = false;
    };

    // Checks every line. Commands are filled only when there is no error.
    static Script parse(std::string_view text);
    // Reads the file ('-' for standard input) and parses it. A file that
    // can't be read is one error on line 0.
    static Script load(const std::string& path);

    bool ok() const { return errors_.empty(); }
    const std::vector<ScriptCommand>& commands() const { return commands_; }
    const std::vector<ScriptError>& errors() const { return errors_; }

    // The words of one line (without its line end) as the game reads them:
    // the comment and a '\r' before the line end left out.
    static std::vector<std::string_view> words(std::string_view line);

    // The engine key code for a script key name; -1 when there is none.
    static int keyCodeFor(std::string_view name);
    // The script name of an engine key code; "" when there is none.
    static std::string_view keyNameFor(int keyCode);
    // A name that stays inside the screenshots folder: letters, digits, '-',
    // '_' and '.', not starting with '.'.
    static bool isSafeFileName(std::string_view name);
    // "WxH" with two whole numbers from 1 to kMaxFrameSide.
    static bool parseFrame(std::string_view text, int& width, int& height);
    // A coordinate as a script reads it back to the same float: plain
    // decimals, never an exponent.
    static std::string coordinate(float value);
    // A whole number, with an optional sign.
    static bool parseInt(std::string_view text, int& value);

private:
    std::vector<ScriptCommand> commands_;
    std::vector<ScriptError> errors_;
};
