#pragma once
// A library loaded at run time, for the ones a start-up shouldn't wait for:
// the process doesn't link them, and the first use loads them. The library
// stays loaded for the process (its functions are kept in tables), so there
// is no unloading.
#include <string>

namespace engine {

class SharedLibrary {
public:
    // Loads `soname` (with every symbol bound now, so that a missing one is
    // a clear failure here and not a crash later).
    explicit SharedLibrary(const char* soname);

    // Finds `name` and sets `function` to it; false, with the reason in
    // error(), when there is no library or no such function.
    template <typename F>
    bool find(const char* name, F& function) {
        function = reinterpret_cast<F>(symbol(name));
        return function != nullptr;
    }
    bool loaded() const { return handle_ != nullptr; }
    // Why the library or the last function looked for couldn't be had.
    const std::string& error() const { return error_; }

    // A table of `soname`'s functions, filled by the first caller and kept
    // for the process: `fill(library, table)` finds them, true when it has
    // them all. Null, with the reason in `error` (each time it is asked),
    // when the library or one of them can't be had. Safe from any thread.
    template <typename Table, typename Fill>
    static const Table* loadOnce(const char* soname, Fill fill, std::string& error) {
        static Table table;
        static const std::string failure = [&] {
            SharedLibrary library(soname);
            return fill(library, table) ? std::string() : library.error();
        }();
        error = failure;
        return failure.empty() ? &table : nullptr;
    }

private:
    void* symbol(const char* name);
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace engine
