/*
 * Copies a string out of the page's JavaScript in two steps: one call measures it, the next copies
 * and clears it.
 */
#include "engine/web/PageText.h"

#include <emscripten.h>

namespace {

// Its length in UTF-8 bytes, -1 when there is none.
EM_JS(int, pageTextKept, (), { return typeof Module.hmText === 'string' ? lengthBytesUTF8(Module.hmText) : -1; });
EM_JS(void, pageTextTake, (char* buffer, int size), {
    stringToUTF8(Module.hmText, buffer, size);
    Module.hmText = null;
});

}  // namespace

namespace engine::web {

std::string takePageText() {
    const int length = pageTextKept();
    if (length < 0) return "";
    // One byte more for the terminating zero stringToUTF8 writes; resize then drops it.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    pageTextTake(text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace engine::web
