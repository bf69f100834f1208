#!/usr/bin/env python3
"""The tools panel as a screen reader finds it over AT-SPI.

    atspi_tools_panel.py <pid>

<pid> is a running program whose main window ("KORVA Rivo") shows the connected view with the tools
panel closed. Through the accessibility bus this checks that no object of the closed panel is
showing (nor any other object beyond the window's edges) and that the hidden Get Tools Data offers
no action; then it presses Tools as a screen reader does and checks that the panel's objects show
inside the widened window; then it presses Tools again and checks that they are gone from sight.
Every wait polls until a generous deadline. Exit code 0: all held; 1: a check failed.
"""
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

PANEL_NAMES = ("Get Tools Data", "Generate Text File", "Tool list")
WAIT = 90.0  # seconds; generous for a loaded machine
POLL = 0.25

failures = []


def note(text):
    print(text, flush=True)


def fail(text):
    failures.append(text)
    note("FAIL: " + text)


def poll(what, check, timeout=WAIT):
    """Calls check() until it returns a true value (returned) or the time is up (None)."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            result = check()
        except GLib.Error:  # an object went away meanwhile: ask again
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            note("gave up waiting for " + what)
            return None
        time.sleep(POLL)


def children(obj, limit=None):
    count = obj.get_child_count()
    if limit is not None:
        count = min(count, limit)
    for i in range(count):
        child = obj.get_child_at_index(i)
        if child is not None:
            yield child


def walk(obj):
    """obj and everything below it; of a list only its first items (the tool list holds every tool)."""
    yield obj
    limit = 12 if obj.get_role() == Atspi.Role.LIST else None
    for child in children(obj, limit):
        yield from walk(child)


def showing(obj):
    return obj.get_state_set().contains(Atspi.StateType.SHOWING)


def extents(obj):
    r = obj.get_extents(Atspi.CoordType.SCREEN)
    return (r.x, r.y, r.width, r.height)


def wholly_beyond(inner, outer):
    """Whether a box that has an area lies wholly outside the other (the title strip reaches past the
    window's right edge; its part inside is seen)."""
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    if w <= 0 or h <= 0:
        return False
    return x >= ox + ow or y >= oy + oh or x + w <= ox or y + h <= oy


def label(obj):
    return "%s %r at %s" % (obj.get_role_name(), obj.get_name(), extents(obj))


def find_app(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app.get_process_id() == pid:
            return app
    return None


def main_window(app):
    for window in children(app):
        if window.get_role() == Atspi.Role.FRAME and window.get_name() == "KORVA Rivo" and showing(window):
            return window
    return None


def fresh(app):
    app.clear_cache()
    return main_window(app)


def named(window, name):
    for obj in walk(window):
        if obj.get_name() == name:
            return obj
    return None


def action_name(obj, i):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # the one name this libatspi has for it
        return obj.get_action_name(i)


def press(obj):
    """Does the object's press action, as a screen reader's Press does."""
    for i in range(obj.get_n_actions()):
        if action_name(obj, i).lower() == "press":
            return obj.do_action(i)
    return False


def closed_panel_problems(app):
    """What is wrong with the window while the panel is closed ([] when all holds)."""
    window = fresh(app)
    if window is None:
        return ["the main window is not showing"]
    frame = extents(window)
    problems = []
    found = {}
    for obj in walk(window):
        name = obj.get_name()
        if name in PANEL_NAMES:
            found[name] = obj
        if obj is not window and showing(obj) and wholly_beyond(extents(obj), frame):
            problems.append("showing beyond the window %s: %s" % (frame, label(obj)))
    for name in PANEL_NAMES:
        if name not in found:
            problems.append("no object named %r" % name)
        elif showing(found[name]):
            problems.append("showing although the panel is closed: " + label(found[name]))
    fetch = found.get("Get Tools Data")
    if fetch is not None and fetch.get_n_actions() > 0:
        problems.append("the hidden Get Tools Data offers actions: %s"
                        % [action_name(fetch, i) for i in range(fetch.get_n_actions())])
    return problems


def open_panel_problems(app):
    window = fresh(app)
    if window is None:
        return ["the main window is not showing"]
    frame = extents(window)
    problems = []
    found = {}
    items = []
    for obj in walk(window):
        if obj.get_name() in PANEL_NAMES:
            found[obj.get_name()] = obj
        if obj.get_role() == Atspi.Role.LIST_ITEM:
            items.append(obj)
        if obj is not window and showing(obj) and wholly_beyond(extents(obj), frame):
            problems.append("showing beyond the window %s: %s" % (frame, label(obj)))
    for name in PANEL_NAMES:
        if name not in found:
            problems.append("no object named %r" % name)
        elif not showing(found[name]):
            problems.append("not showing although the panel is open: " + label(found[name]))
    shown_items = [item.get_name() for item in items if showing(item)]
    if not shown_items or not shown_items[0].startswith("Tool 1: "):
        problems.append("the tool list's first page is not showing: %s" % shown_items)
    if len(shown_items) > 10:
        problems.append("more than the ten rows shown are showing: %s" % shown_items)
    return problems


def settle(what, problems_of, app):
    """Polls until problems_of(app) is empty; records the last problems found when it never is."""
    last = []

    def check():
        nonlocal last
        last = problems_of(app)
        return not last

    if poll(what, check) is None:
        for problem in last:
            fail(problem)
        return False
    note("ok: " + what)
    return True


def main():
    pid = int(sys.argv[1])
    Atspi.init()
    app = poll("the program on the accessibility bus", lambda: find_app(pid))
    if app is None:
        fail("the program (pid %d) never appeared on the accessibility bus" % pid)
        return 1
    def tools_showing():
        window = fresh(app)
        tools = named(window, "Tools") if window is not None else None
        return tools if tools is not None and showing(tools) else None

    if poll("the Tools button of the connected view", tools_showing) is None:
        fail("no Tools button showing in the main window")
        return 1

    if not settle("the closed panel shows nothing", closed_panel_problems, app):
        return 1
    if not press(named(fresh(app), "Tools")):
        fail("Tools could not be pressed")
        return 1
    if not settle("the open panel shows inside the wide window", open_panel_problems, app):
        return 1
    if not press(named(fresh(app), "Tools")):
        fail("Tools could not be pressed to close the panel")
        return 1
    if not settle("the closed-again panel shows nothing", closed_panel_problems, app):
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
