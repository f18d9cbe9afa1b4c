#pragma once
// The engine's key numbering. Keys are reported to layers when released.
namespace engine::KeyCode {

constexpr int None = 0;
constexpr int Back = 6;  // also Escape on a desktop
constexpr int Backspace = 7;
constexpr int Menu = 15;
constexpr int Left = 26;
constexpr int Right = 27;
constexpr int Up = 28;
constexpr int Down = 29;
constexpr int Center = 30;
constexpr int Enter = 35;
constexpr int Play = 40;

}  // namespace engine::KeyCode
