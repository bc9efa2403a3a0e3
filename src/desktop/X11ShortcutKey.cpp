#include "X11ShortcutKey.h"

namespace lumatra::X11ShortcutKey {

namespace {
constexpr std::uint16_t capsLock = 0x2; // Lock
constexpr std::uint16_t numLock = 0x10; // Mod2
// The eight modifier bits; higher bits of a state are pointer buttons.
constexpr std::uint16_t modifierBits = 0xff;
} // namespace

QList<std::uint16_t> grabbedStates()
{
    return {modifiers, modifiers | capsLock, modifiers | numLock, modifiers | capsLock | numLock};
}

bool matches(std::uint8_t code, std::uint16_t state)
{
    return code == keycode && (state & modifierBits & ~(capsLock | numLock)) == modifiers;
}

} // namespace lumatra::X11ShortcutKey
