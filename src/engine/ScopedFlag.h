#pragma once
// Raises a flag for the length of a scope, and lowers it however the scope
// ends: a handler may end the process by throwing (tests do), and the engine
// must be usable afterwards.
namespace engine {

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace engine
