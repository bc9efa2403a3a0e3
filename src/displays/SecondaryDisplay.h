#pragma once

#include "DisplayLayout.h"

#include <QList>
#include <QString>

#include <optional>

class QScreen;

namespace lumatra::SecondaryDisplay {

// The rules, over plain records.

// The external displays: neither the built-in panel nor the main display (a
// monitor the user made main is not external), in the system's order.
QList<DisplayRecord> screens(const QList<DisplayRecord>& displays);

// The external display under the pointer (the first in order when several
// contain it), else the first external display, else none.
std::optional<DisplayRecord> preferredScreen(const DisplayLayout& layout);

// A display's stable number: a 32-bit FNV-1a hash of its connector name, so
// a monitor keeps its number across unplug and replug. None for an empty name.
std::optional<quint32> number(const QString& connector);

// The same number for a display as Qt's `platform` (its platformName())
// names it. In a Wayland session one output has two names: the
// compositor's (HEADLESS-1, Meta-0, DP-1) under Qt's wayland platform, and
// XWAYLANDn under xcb, since Xwayland hands no output names on. There the
// number is a hash of what both report alike, the output's place and size
// on the desktop, so a display keeps its number whichever platform Qt runs
// on. Elsewhere (X11 proper) it is the connector's number.
std::optional<quint32> number(const QString& connector, const QString& platform,
                              const QRect& bounds);

// Xwayland's stand-in outputs, whose names say nothing of the real one.
bool isXwaylandOutput(const QString& connector);

// Internal panels, by connector name.
bool isBuiltIn(const QString& connector);

// The same on Qt's screens. Main thread only. Without a QGuiApplication
// there are no screens.

std::optional<quint32> identifier(const QScreen& screen);
DisplayLayout current();
QList<QScreen*> screens();
QScreen* preferredScreen();

} // namespace lumatra::SecondaryDisplay
