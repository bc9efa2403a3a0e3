#!/usr/bin/python3
# A real AT-SPI client, as a screen reader reads an application:
#   atspi-client.py tree APP          every showing object: ROLE|NAME|STATES
#   atspi-client.py press APP BUTTON  presses the push button named BUTTON and
#                                     prints what is announced: EVENT|ROLE|NAME
# APP is the application's accessible name. Waits up to 20 s for it; the
# events up to 10 s for an alert.
import sys
import time

import pyatspi
from gi.repository import GLib

STATES = ("expandable", "expanded", "focusable", "focused", "invalid-entry", "checked")


def application(name):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    sys.exit("no application named %s" % name)


def showing(root):
    def walk(node):
        try:
            state = node.getState()
        except Exception:
            return
        if state.contains(pyatspi.STATE_SHOWING) or node.getRole() == pyatspi.ROLE_APPLICATION:
            yield node, state
        for child in node:
            if child is not None:
                yield from walk(child)
    yield from walk(root)


def line(node, state):
    names = [pyatspi.stateToString(s) for s in state.getStates()]
    kept = ",".join(s for s in names if s in STATES)
    return "%s|%s|%s" % (node.getRoleName(), (node.name or "").replace("\n", " "), kept)


def tree(app):
    for node, state in showing(app):
        print(line(node, state))


def press(app, button):
    heard = []

    def listen(event):
        source = event.source
        try:
            heard.append("%s|%s|%s" % (event.type, source.getRoleName(), source.name or ""))
        except Exception:
            return
        if source.getRole() == pyatspi.ROLE_ALERT and "showing" in str(event.type):
            loop.quit()

    for kind in ("object:state-changed", "object:property-change", "object:announcement"):
        pyatspi.Registry.registerEventListener(listen, kind)
    target = [n for n, _ in showing(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == button]
    if not target:
        sys.exit("no button named %s" % button)
    loop = GLib.MainLoop()
    GLib.timeout_add(10000, loop.quit)
    GLib.idle_add(lambda: target[0].queryAction().doAction(0) and False)
    loop.run()
    print("\n".join(heard))
    tree(app)


if __name__ == "__main__":
    app = application(sys.argv[2])
    if sys.argv[1] == "tree":
        tree(app)
    else:
        press(app, sys.argv[3])
