#pragma once
// A scene is the root of what the director shows. It covers the window: its
// content size is the window (design) size and it is anchored lower-left.
#include <memory>

#include "engine/Node.h"

namespace engine {

class Scene : public Node {
public:
    Scene();
    static std::unique_ptr<Scene> create();
    NodeKind kind() const override { return NodeKind::Scene; }
};

}  // namespace engine
