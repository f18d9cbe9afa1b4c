#pragma once
// Where a recording's lines go: a file (--record), written through as each
// line comes so that a run ended from inside a step loses nothing, or memory
// (the whole session's input, which a finished game is sent with).
#include <cstdio>
#include <string>
#include <string_view>

class LineSink {
public:
    virtual ~LineSink() = default;
    // One line, without its newline.
    virtual void write(std::string_view line) = 0;
};

class FileSink final : public LineSink {
public:
    FileSink() = default;
    ~FileSink() override { close(); }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // False (after a message on stderr) when the file can't be written.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    void write(std::string_view line) override;
    // A line could not be written: said once, the file is closed and takes
    // no more (a recording missing a line would replay to another end), and
    // the run's exit status is raised to 1.
    bool lost() const { return lost_; }

private:
    void failed();

    std::FILE* file_ = nullptr;
    std::string path_;
    bool lost_ = false;
};

class MemorySink final : public LineSink {
public:
    void write(std::string_view line) override {
        text_.append(line);
        text_ += '\n';
    }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};
