#!/usr/bin/python3
"""A stand-in for the desktop portal's global shortcuts on a private session
bus (DBUS_SESSION_BUS_ADDRESS), owning org.freedesktop.portal.Desktop.

CreateSession and BindShortcuts answer as the portal does: a request path
at once, then Response(u, a{sv}) on that path. With --refuse every
BindShortcuts is answered 1 (the user said no). The test's own interface,
org.lumatra.Test.Portal:
  Activate(s)          emit Activated for the bound session and this id
  ActivateOther(s)     the same for a session that is not the client's
  Bindings() -> a(ss)  each bound shortcut's id and preferred trigger
  ClosedSessions() -> u
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

ROOT = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
CONTROL = "org.lumatra.Test.Portal"


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.portal = portal

    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        self.portal.closed += 1


class Portal(dbus.service.Object):
    def __init__(self, bus, refuse):
        super().__init__(bus, ROOT)
        self.bus = bus
        self.refuse = refuse
        self.session = None
        self.bindings = []
        self.closed = 0
        self.keep = []

    def answer(self, sender, token, response, results):
        path = "%s/request/%s/%s" % (ROOT, sender_part(sender), token)
        request = Request(self.bus, path)
        self.keep.append(request)
        # After the method's own reply, as the real portal does.
        GLib.idle_add(lambda: request.Response(dbus.UInt32(response), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.session = "%s/session/%s/%s" % (ROOT, sender_part(sender), options["session_handle_token"])
        self.keep.append(Session(self.bus, self.session, self))
        results = dbus.Dictionary({"session_handle": self.session}, signature="sv")
        return self.answer(sender, options["handle_token"], 0, results)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        if self.refuse:
            return self.answer(sender, options["handle_token"], 1,
                               dbus.Dictionary({}, signature="sv"))
        bound = []
        for shortcut_id, properties in shortcuts:
            self.bindings.append((shortcut_id, properties.get("preferred_trigger", "")))
            bound.append(dbus.Struct((shortcut_id, dbus.Dictionary(
                {"description": properties.get("description", ""),
                 "trigger_description": "Ctrl+Alt+Super+G"}, signature="sv"))))
        results = dbus.Dictionary({"shortcuts": dbus.Array(bound, signature="(sa{sv})")},
                                  signature="sv")
        return self.answer(sender, options["handle_token"], 0, results)

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(CONTROL, in_signature="s")
    def Activate(self, shortcut_id):
        self.Activated(dbus.ObjectPath(self.session), shortcut_id, dbus.UInt64(1),
                       dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(CONTROL, in_signature="s")
    def ActivateOther(self, shortcut_id):
        self.Activated(dbus.ObjectPath(ROOT + "/session/other/x"), shortcut_id, dbus.UInt64(1),
                       dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(CONTROL, out_signature="a(ss)")
    def Bindings(self):
        return dbus.Array(self.bindings, signature="(ss)")

    @dbus.service.method(CONTROL, out_signature="u")
    def ClosedSessions(self):
        return dbus.UInt32(self.closed)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    portal = Portal(bus, "--refuse" in sys.argv)
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    GLib.MainLoop().run()
    del portal, name


if __name__ == "__main__":
    main()
