#include "engine/TtfCalls.h"

#include "engine/web/TextModule.h"

namespace engine {

// The page's: a WebAssembly of its own that arrives after the first frame
// (null, with an empty error, while it is on its way).
const FontLibrary::Ttf* FontLibrary::loadTtf(std::string& error) {
    using Text = web::TextModule;
    static const Ttf module{&Text::init, &Text::wasInit, &Text::openFont, &Text::closeFont,
                            &Text::sizeUtf8, &Text::fontLineSkip, &Text::renderUtf8Blended};
    error.clear();
    return Text::arrived() ? &module : nullptr;
}

}  // namespace engine
