#!/usr/bin/python3
# A real AT-SPI client, as a screen reader reads an application:
#   atspi-client.py tree APP          every showing object: ROLE|NAME|STATES
#   atspi-client.py press APP BUTTON  presses the push button named BUTTON and
#                                     prints what is announced: EVENT|ROLE|NAME
#   atspi-client.py tab APP           presses Tab on the keyboard (through the X
#                                     server) until the focus comes back round,
#                                     and prints each object it reached, in turn:
#                                     ROLE|NAME|X,Y (in the window, all read at the end)
# APP is the application's accessible name. Waits up to 20 s for it; the
# events up to 10 s for an alert; Tab up to 10 s for an active window and
# 5 s for the focus after each press.
import subprocess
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


def tab(app):
    reached = []
    loop = GLib.MainLoop()

    def listen(event):
        if event.detail1 == 1 and event.source.get_application() == app:
            reached.append(event.source)
            loop.quit()

    def give_up():
        loop.quit()
        return False

    # The keys go to the window the X server focuses: wait until it is the app's.
    deadline = time.monotonic() + 10
    while not any(window.getState().contains(pyatspi.STATE_ACTIVE) for window in app):
        if time.monotonic() > deadline:
            sys.exit("no window of the application is active")
        time.sleep(0.1)
    pyatspi.Registry.registerEventListener(listen, "object:state-changed:focused")
    for _ in range(60):
        before = len(reached)
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        timer = GLib.timeout_add(5000, give_up)
        loop.run()
        if len(reached) == before:
            sys.exit("Tab moved the focus nowhere after %d objects" % before)
        GLib.source_remove(timer)
        if reached[-1].path in [node.path for node in reached[:-1]]:
            break
    for node in reached[:-1]:
        x, y = node.queryComponent().getPosition(pyatspi.WINDOW_COORDS)
        print("%s|%s|%d,%d" % (node.getRoleName(), (node.name or "").replace("\n", " "), x, y))


if __name__ == "__main__":
    app = application(sys.argv[2])
    if sys.argv[1] == "tree":
        tree(app)
    elif sys.argv[1] == "tab":
        tab(app)
    else:
        press(app, sys.argv[3])
