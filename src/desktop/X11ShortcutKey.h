#pragma once

#include <QList>

#include <cstdint>

namespace lumatra::X11ShortcutKey {

// The key at G's position: keycodes name positions, so this holds on every
// layout of an evdev keymap (what X servers use today).
constexpr std::uint8_t keycode = 42;
// Control, Mod1 (Alt) and Mod4 (Super).
constexpr std::uint16_t modifiers = 0x4 | 0x8 | 0x40;

// The modifier states to grab: a grab matches exact states, so the shortcut
// must also be taken with CapsLock (Lock) and NumLock (Mod2) on.
QList<std::uint16_t> grabbedStates();

// Whether a key event with this keycode and modifier state is the shortcut,
// whatever the lock keys are.
bool matches(std::uint8_t keycode, std::uint16_t state);

} // namespace lumatra::X11ShortcutKey
