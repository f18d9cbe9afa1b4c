#pragma once
// Screenshots: the whole screen, the scene drawn in its frame and the rest
// dark, pixel for pixel as SDL's software renderer would draw it, written as
// PNG. A picture part too big to hold decoded is drawn from the decoder's
// rows as they come (StreamedPicture).
#include <string>


namespace engine {

class Node;
class View;

// False (after one stderr line) when it can't.
bool writeScreenshot(Node* scene, const View& view, const std::string& path);

}  // namespace engine
