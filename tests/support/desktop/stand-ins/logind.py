#!/usr/bin/python3
"""A stand-in for systemd-logind on a private system bus (DBUS_SYSTEM_BUS_ADDRESS).

It owns org.freedesktop.login1, as the real one does (a subscriber that names
the sender only hears the name's owner), serves Manager.Inhibit with one end
of a pipe, and emits Manager.PrepareForSleep when the test asks. The test's
own interface, org.lumatra.Test.Logind:
  Announce(b)      emit PrepareForSleep(b)
  Held() -> u      inhibitors whose every copy is still open, at this moment
  Calls() -> aas   the arguments of each Inhibit call
"""
import os
import select

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"
CONTROL = "org.lumatra.Test.Logind"


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.inhibitors = []  # the read end of each inhibitor's pipe
        self.calls = []

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        self.calls.append([what, who, why, mode])
        read_end, write_end = os.pipe()
        self.inhibitors.append(read_end)
        handed = dbus.types.UnixFd(write_end)  # a copy of its own
        os.close(write_end)
        return handed

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass

    @dbus.service.method(CONTROL, in_signature="b")
    def Announce(self, start):
        self.PrepareForSleep(start)

    @dbus.service.method(CONTROL, out_signature="u")
    def Held(self):
        # Once every copy of the write end is closed, the read end is
        # readable and reads end of file.
        held = 0
        for read_end in self.inhibitors:
            readable, _, _ = select.select([read_end], [], [], 0)
            if not readable:
                held += 1
        return dbus.UInt32(held)

    @dbus.service.method(CONTROL, out_signature="aas")
    def Calls(self):
        return self.calls


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
    manager = Manager(bus)
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    GLib.MainLoop().run()
    del manager, name


if __name__ == "__main__":
    main()
