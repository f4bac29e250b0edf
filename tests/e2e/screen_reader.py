"""Reads and drives the running window as a screen reader does, through AT-SPI: names, roles and
states of every control, then choosing a distribution, typing a count, Reset and Exit by the
accessible actions alone. Every wait has a limit."""
import os
import sys
import time

import pyatspi


def program_running():
    """False once the program started by the test script has ended (a zombie counts as ended)."""
    pid = os.environ.get("VELTRANE_PID")
    if not pid:
        return True  # started by hand: nothing to watch
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_for(what, condition, limit=30.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if not program_running():
            sys.exit("FAIL: " + what + " (the program has ended)")
        try:
            value = condition()
            if value:
                return value
        except Exception:  # the tree may change under us while the window starts
            pass
        time.sleep(0.1)
    sys.exit("FAIL: " + what)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Veltrane Simulator":
            return app
    return None


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


app = wait_for("no application named Veltrane Simulator on the accessibility bus", application)
tree = lambda: list(nodes(app))
by_role = lambda role: [n for n in tree() if n.getRoleName() == role]
wait_for("the window's controls", lambda: len(by_role("radio button")) == 4)

texts = {n.name: n for n in by_role("text") if n.name}
expected_boxes = {"Total": True, "Free": False, "Flux": False, "Diameter": False, "Step": False,
                  "Cycles": True, "Speed": True, "Collisions": True, "Time (s)": True}
for name, read_only in expected_boxes.items():
    if name not in texts:
        sys.exit("FAIL: no text box named %r (have %r)" % (name, sorted(texts)))
    if ("read only" in states(texts[name])) != read_only:
        sys.exit("FAIL: box %r read-only should be %r" % (name, read_only))
buttons = sorted(n.name for n in by_role("push button"))
if buttons != sorted(["Start", "Stop", "Shot", "Help", "Reset", "Exit"]):
    sys.exit("FAIL: buttons %r" % buttons)
links = sorted(n.name for n in by_role("link"))
if links != ["Oxvelda Com", "Veltrane"]:
    sys.exit("FAIL: links %r" % links)
fields = [n for n in by_role("image") if n.name == "Simulation field"]
if len(fields) != 1 or "10000 free granules" not in fields[0].description:
    sys.exit("FAIL: the field image and its description")
groups = [n for n in by_role("panel") if n.name == "Distribution"]
if len(groups) != 1 or sum(1 for c in groups[0] if c.getRoleName() == "radio button") != 4:
    sys.exit("FAIL: the distribution group of four radio buttons")


def checked():
    return [n.name for n in by_role("radio button") if "checked" in states(n)]


if checked() != ["Uniform space"]:
    sys.exit("FAIL: checked at start: %r" % checked())


def press(role, name):
    node = next(n for n in by_role(role) if n.name == name)
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("press") if "press" in names else 0)


press("radio button", "Vertical gradient - liniar")
wait_for("the check to move to the third distribution", lambda: checked() == ["Vertical gradient - liniar"])

start = lambda: next(n for n in by_role("push button") if n.name == "Start")
press("push button", "Start")
wait_for("Start to be pressed while running", lambda: "pressed" in states(start()))
press("push button", "Stop")
wait_for("Start to be released when stopped", lambda: "pressed" not in states(start()))

boxes = lambda: {n.name: n for n in by_role("text")}
boxes()["Free"].queryEditableText().setTextContents("2000")
boxes()["Flux"].queryEditableText().setTextContents("250")
press("push button", "Reset")
wait_for("the flux box to describe its correction",
         lambda: "flux granules come in hundreds: 250" in boxes()["Flux"].description)
boxes()["Flux"].queryEditableText().setTextContents("500")
press("push button", "Reset")
total = lambda: {n.name: n for n in by_role("text")}["Total"].queryText().getText(0, -1)
wait_for("Total to read 2500 after Reset", lambda: total() == "2500")
description = lambda: [n for n in by_role("image") if n.name == "Simulation field"][0].description
wait_for("the field's description to follow the layout", lambda: "2000 free granules" in description())
sliders = lambda: [n for n in by_role("slider") if n.name == "Pace"]
wait_for("a slider named Pace", lambda: len(sliders()) == 1)
if sliders()[0].description != "Full speed":
    sys.exit("FAIL: the pace slider describes %r at start" % sliders()[0].description)
sliders()[0].queryValue().currentValue = 200
wait_for("the pace slider to say its pace", lambda: sliders()[0].description == "100 cycles a second")
print("screen reader: every control named, states right; Start pressed while running; a correction described;"
      " chose, typed, reset, set the pace by accessible actions")
press("push button", "Exit")
