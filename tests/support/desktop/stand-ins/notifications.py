#!/usr/bin/python3
"""A stand-in for the desktop's notification server on a private session bus
(DBUS_SESSION_BUS_ADDRESS), owning org.freedesktop.Notifications and
answering as freedesktop.org's notification servers do (protocol 1.2).

Notify answers with a new id, or with replaces_id when that names a notice
it shows (as servers do: the notice is replaced in place). Every call is
written to standard output, one JSON object a line:
  {"call": "Notify", "id": 1, "replaces": 0, "app": "...", "icon": "...",
   "summary": "...", "body": "...", "hints": {...}, "timeout": -1}
  {"call": "CloseNotification", "id": 1}
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"


def say(record):
    sys.stdout.write(json.dumps(record, ensure_ascii=False) + "\n")
    sys.stdout.flush()


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.next_id = 1
        self.shown = set()

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        if replaces in self.shown:
            nid = int(replaces)
        else:
            nid = self.next_id
            self.next_id += 1
        self.shown.add(nid)
        say({"call": "Notify", "id": nid, "replaces": int(replaces), "app": str(app),
             "icon": str(icon), "summary": str(summary), "body": str(body),
             "hints": {str(k): str(v) for k, v in hints.items()}, "timeout": int(timeout)})
        return dbus.UInt32(nid)

    @dbus.service.method(INTERFACE, in_signature="u")
    def CloseNotification(self, nid):
        self.shown.discard(int(nid))
        say({"call": "CloseNotification", "id": int(nid)})
        self.NotificationClosed(nid, dbus.UInt32(3))

    @dbus.service.method(INTERFACE, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(INTERFACE, out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "lumatra tests", "1.0", "1.2")

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus)
    name = dbus.service.BusName("org.freedesktop.Notifications", bus)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
