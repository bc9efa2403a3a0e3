#!/usr/bin/python3
# A real AT-SPI client, as a screen reader reads an application:
#   atspi-client.py tree APP           every showing object: ROLE|NAME|STATES
#   atspi-client.py press APP STEP...  takes each step in turn: a push button's
#                                      name presses it; FIELD=TEXT types TEXT
#                                      on the keyboard (through the X server)
#                                      into the text field named FIELD. Prints
#                                      what was announced, up to a notification
#                                      showing after the last step
#                                      (EVENT|ROLE|NAME), then the tree.
#   atspi-client.py tab APP            presses Tab on the keyboard until the
#                                      focus comes back round, and prints each
#                                      object it reached, in turn: ROLE|NAME|X,Y
#                                      (in the window, all read at the end)
# APP is the application's accessible name. Waits up to 20 s for it, 10 s for
# an active window (the keys go where the X server sends them), for each step's
# object and for the notification, and 5 s for the focus after each Tab.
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


def wait_for(what, check, seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        found = check()
        if found:
            return found
        if time.monotonic() > deadline:
            sys.exit("no %s" % what)
        time.sleep(0.1)


def active(app):
    wait_for("active window", lambda: any(w.getState().contains(pyatspi.STATE_ACTIVE) for w in app))


def named(app, roles, name):
    def look():
        for node, _ in showing(app):
            if node.getRole() in roles and node.name == name:
                return node
        return None
    return wait_for("%s named %s" % (roles, name), look)


FIELDS = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT)


def press(app, steps):
    heard = []
    loop = GLib.MainLoop()
    done = [False]

    def listen(event):
        source = event.source
        try:
            heard.append("%s|%s|%s" % (event.type, source.getRoleName(), source.name or ""))
        except Exception:
            return
        if done[0] and source.getRole() == pyatspi.ROLE_NOTIFICATION and \
                event.type == "object:state-changed:showing" and event.detail1 == 1:
            loop.quit()

    for kind in ("object:state-changed", "object:property-change", "object:announcement"):
        pyatspi.Registry.registerEventListener(listen, kind)
    for step in steps:
        if "=" in step:
            name, text = step.split("=", 1)
            field = named(app, FIELDS, name)
            active(app)
            field.queryComponent().grabFocus()
            wait_for("focus in %s" % name, lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
            subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)
            wait_for("%s in %s" % (text, name), lambda: field.queryText().getText(0, -1) == text)
        else:
            button = named(app, (pyatspi.ROLE_PUSH_BUTTON,), step)
            button.queryAction().doAction(0)
    # Events are handed out only while the loop runs: the steps' ones now.
    done[0] = True
    GLib.timeout_add(10000, loop.quit)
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

    active(app)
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
        press(app, sys.argv[3:])
