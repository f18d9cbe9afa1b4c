#pragma once
// Plain value types shared by the whole engine. Coordinates are design units
// with the origin at the lower-left corner unless a function says otherwise.
#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vec2&, const Vec2&) = default;
    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Vec2 origin;  // lower-left corner
    Size size;
    bool contains(Vec2 p) const {
        return p.x >= origin.x && p.x <= origin.x + size.width && p.y >= origin.y &&
               p.y <= origin.y + size.height;
    }
};

struct Color3 {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    friend bool operator==(const Color3&, const Color3&) = default;
};

}  // namespace engine
