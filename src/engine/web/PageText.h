#pragma once
// Text handed from the page's JavaScript to the game: the JavaScript side
// leaves a string in Module.hmText; the game takes it (and clears it) here.
#include <string>

namespace engine::web {

// The string left in Module.hmText, or "" when there is none.
std::string takePageText();

}  // namespace engine::web
