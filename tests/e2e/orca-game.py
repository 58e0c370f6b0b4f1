#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The game heard through the Orca screen reader, and played with the keys alone. Runs under
# Xvfb in a D-Bus session of its own (with its accessibility bus): Orca starts with its speech
# going only to its debug log, where each line it says is read back. Checks that the focus
# square is heard alone (one square on Up and Down too, not its row), that a selection, the
# player's move, the computer's answer, a hint, Undo, Redo and the end of a game (before the
# score card) are each heard once, and that after each window of the program closed by keys
# (the score card, Match Play, the designer, About, the help, the file choosers, a message box,
# a menu) the board has the keys again: the focus square is heard and the next key moves it.
# Usage: orca-game.py PROGRAM FOLDER
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Orca as its own launcher starts it, with its speech log (which its regression tests read)
# going to a file line by line, under the process name python3: it neither counts other Orcas
# of this user as its own (nor ends them) nor is counted by them.
LAUNCH_ORCA = """
import logging, sys
log, prefs = sys.argv[1], sys.argv[2]
handler = logging.FileHandler(log)
handler.setFormatter(logging.Formatter("%(message)s"))
logging.getLogger("speech").addHandler(handler)
from orca import orca
manager = orca.getSettingsManager()
manager.activate(prefs, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
"""

# Each wait is bounded; the whole run too, so that a stuck screen reader ends the test.
WAIT = 30
WHOLE_RUN = 240
started = time.time()
FOLDER = None


def fail(message):
    print("orca: FAILED: " + message, flush=True)
    if FOLDER:
        subprocess.run(["import", "-window", "root", FOLDER + "/failed.png"], check=False)
    sys.exit(1)


def say(message):
    print("orca: " + message, flush=True)


class Speech:
    """The lines Orca said, read from its debug log as it grows."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.lines = []
        self.mark = 0
        self.partial = ""

    def read(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as log:
                log.seek(self.offset)
                text = log.read()
                self.offset = log.tell()
        except FileNotFoundError:
            return
        text = self.partial + text
        rows = text.split("\n")
        self.partial = rows.pop()
        for row in rows:
            found = re.search(r"SPEECH OUTPUT: '(.*)'", re.sub(r"\s*\{[^{}]*\}\s*$", "", row))
            if found:
                self.lines.append(found.group(1).strip())

    def since_mark(self):
        self.read()
        return self.lines[self.mark:]

    def set_mark(self):
        self.read()
        self.mark = len(self.lines)

    def wait_for(self, pattern, what, timeout=WAIT):
        """The first line since the mark that matches; fails after the timeout."""
        deadline = min(time.time() + timeout, started + WHOLE_RUN)
        while True:
            for line in self.since_mark():
                if re.search(pattern, line):
                    return line
            if time.time() > deadline:
                fail("%s was not heard (heard since: %r)" % (what, self.since_mark()))
            time.sleep(0.1)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), check=True)


def find(node, wanted, depth=0):
    """The first object below node (itself included) for which wanted(object) holds."""
    if node is None or depth > 12:
        return None
    try:
        if wanted(node):
            return node
        for k in range(node.get_child_count()):
            found = find(node.get_child_at_index(k), wanted, depth + 1)
            if found is not None:
                return found
    except GLib.Error:
        return None
    return None


def square(row, column):
    return r"^row %d, column %d, " % (row + 1, column + 1)


def main():
    program, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    global FOLDER
    FOLDER = folder
    if shutil.which("orca") is None:
        fail("Orca is not installed (scripts/setup-deps installs it)")
    home = tempfile.mkdtemp(prefix="vantorel-orca-")
    prefs = home + "/orca"
    os.makedirs(prefs)
    # No speech server: what Orca says goes to its debug log only.
    with open(prefs + "/user-settings.conf", "w") as settings:
        json.dump({"general": {"speechServerFactory": "", "enableSpeech": True},
                   "profiles": {"default": {"profile": ["Default", "default"],
                                            "speechServerFactory": ""}},
                   "pronunciations": {}, "keybindings": {}}, settings)
    log = folder + "/orca-speech.log"
    if os.path.exists(log):
        os.remove(log)
    environment = dict(os.environ)
    environment.update({
        "HOME": home,
        "XDG_CONFIG_HOME": home + "/config",
        "XDG_STATE_HOME": home + "/state",
        "XDG_DATA_HOME": home + "/data",
        "XDG_CACHE_HOME": home + "/cache",
        "SDL_AUDIODRIVER": "dummy",
        "GTK_A11Y": "atspi",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
    })
    orca = subprocess.Popen(["/usr/bin/python3", "-c", LAUNCH_ORCA, log, prefs], env=environment,
                            stdout=open(folder + "/orca.out", "w"), stderr=subprocess.STDOUT)
    speech = Speech(log)
    game = None
    try:
        deadline = time.time() + 60
        while "Screen reader on." not in speech.since_mark():
            if orca.poll() is not None:
                fail("Orca did not start (exit code %d; see orca.out)" % orca.returncode)
            if time.time() > deadline:
                fail("Orca did not start within a minute (see orca.out)")
            time.sleep(0.2)
        say("Orca is running")
        speech.set_mark()
        game = subprocess.Popen([program], env=environment, cwd=home)
        play(game, speech, home, folder)
    finally:
        for process in (game, orca):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
    say("passed in %.0f s" % (time.time() - started))


def play(game, speech, home, folder):
    Atspi.init()
    desktop = Atspi.get_desktop(0)
    board = None
    deadline = time.time() + 60
    while board is None and time.time() < deadline:
        if game.poll() is not None:
            fail("the program ended (exit code %d)" % game.returncode)
        board = find(desktop, lambda o: o.get_role() == Atspi.Role.TABLE and
                     o.get_name() == "Board")
        if board is None:
            time.sleep(0.5)
    if board is None:
        fail("no table named Board on the accessibility bus")
    window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Vantorel$"],
                            capture_output=True, text=True, check=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    speech.wait_for(square(0, 0), "the focus square when the board took the focus")
    shot = 0

    def screenshot(name):
        nonlocal shot
        shot += 1
        subprocess.run(["import", "-window", "root", "%s/%02d-%s.png" % (folder, shot, name)],
                       check=False)

    def name(row, column):
        return Atspi.Table.get_accessible_at(board, row, column).get_name()

    def heard_alone(pattern, what):
        """The focus square heard on its own: no other square said since the key."""
        speech.wait_for(pattern, what)
        time.sleep(0.3)
        others = [line for line in speech.since_mark()
                  if re.match(r"^row \d+, column \d+, ", line) and not re.search(pattern, line)]
        if others:
            fail("%s came with other squares: %r" % (what, others))

    def heard_once(pattern, what, timeout=WAIT):
        line = speech.wait_for(pattern, what, timeout)
        time.sleep(0.5)
        count = sum(1 for spoken in speech.since_mark() if re.search(pattern, spoken))
        if count != 1:
            fail("%s was heard %d times: %r" % (what, count, speech.since_mark()))
        return line

    # 1. The player's move: the focus square to a piece with an empty neighbour, one key at a
    # time, each square heard alone (Down and Up as well), then select it, step and move.
    deadline = time.time() + 30
    while not name(0, 0) and time.time() < deadline:
        time.sleep(0.2)
    steps = {(0, 1): "Right", (1, 0): "Down", (0, -1): "Left", (-1, 0): "Up"}
    choice = None
    for row in range(8):
        for column in range(8):
            if choice is None and name(row, column).endswith(", your piece"):
                for (dr, dc), step in steps.items():
                    r, c = row + dr, column + dc
                    if choice is None and 0 <= r < 8 and 0 <= c < 8 and \
                            name(r, c).endswith(", empty"):
                        choice = (row, column, r, c, step)
    if choice is None:
        fail("no piece of the player with an empty neighbour")
    row, column, to_row, to_column, step = choice
    # The toolkit hands each key to the screen reader before the program takes it; the first
    # one after Orca came up can be lost on the way (Orca echoes it, the program never sees
    # it), so End, heard, opens the game, then Home.
    for attempt in range(3):
        speech.set_mark()
        key("End")
        try_until = time.time() + 5
        while time.time() < try_until and not any(
                re.search(square(0, 7), line) for line in speech.since_mark()):
            time.sleep(0.1)
        if any(re.search(square(0, 7), line) for line in speech.since_mark()):
            break
        say("End was not heard: pressed again")
    speech.set_mark()
    key("Home")
    heard_alone(square(0, 0), "Home to row 1, column 1")
    at = (0, 0)
    path = [("Down", 1, 0)] * row + [("Right", 0, 1)] * column
    if row > 0:
        path += [("Up", -1, 0), ("Down", 1, 0)]  # Up heard alone too
    for k, dr, dc in path:
        speech.set_mark()
        key(k)
        at = (at[0] + dr, at[1] + dc)
        heard_alone(square(*at), "%s to row %d, column %d" % (k, at[0] + 1, at[1] + 1))
    say("the focus square is heard alone, also on Up and Down")
    speech.set_mark()
    key("space")
    heard_once(r"You selected row %d, column %d, \d+ moves?\.$" % (row + 1, column + 1),
               "the selection")
    speech.set_mark()
    key(step)
    heard_alone(square(to_row, to_column) + "empty, a move for the selected piece",
                "the step to the target")
    speech.set_mark()
    key("Return")
    move = heard_once(r"You cloned from row %d, column %d to row %d, column %d, .* converted\. "
                      r"You \d+, opponent \d+\. Opponent's turn\.$" %
                      (row + 1, column + 1, to_row + 1, to_column + 1), "the player's move")
    say("heard: " + move)
    answer = heard_once(r"Opponent (cloned|jumped) .* Your turn\.$", "the computer's move")
    say("heard: " + answer)
    screenshot("moved")

    # 2. Hint, Undo and Redo, each heard once.
    speech.set_mark()
    key("h")
    say("heard: " + heard_once(r"Hint: (Clone|Jump) from row \d+, column \d+ to row \d+, "
                               r"column \d+: turns (no pieces|1 piece|\d+ pieces)\.$", "the hint"))
    time.sleep(2)  # the hint goes
    speech.set_mark()
    key("ctrl+z")
    say("heard: " + heard_once(r"Move undone\. You \d+, opponent \d+\. Your turn\.$", "Undo"))
    speech.set_mark()
    key("ctrl+y")
    say("heard: " + heard_once(r"Move redone\. ", "Redo"))

    # 3. A new game gives this one up: its end is heard before the score card opens; Escape
    # closes the card, the board takes the keys again, and the new game is heard.
    speech.set_mark()
    key("ctrl+n")
    end = speech.wait_for(r"Game over: you \d+, opponent \d+\.$", "the end of the game")
    card = speech.wait_for(r"Score Card", "the score card")
    spoken = speech.since_mark()
    if spoken.index(end) > spoken.index(card):
        fail("the end of the game was heard after the score card opened: %r" % spoken)
    screenshot("score-card")
    speech.set_mark()
    key("Escape")
    speech.wait_for(square(0, 0), "the focus square after the score card")
    speech.wait_for(r"New game, 8 by 8\. You \d+, opponent \d+\. Your turn\.$", "the new game")
    say("the end of the game was heard before the score card, the new game after it")

    # 4. Every window closed by keys gives the keys back to the board: its focus square is
    # heard, and the next key moves it.
    at = [0, 0]

    def board_has_keys(after):
        speech.wait_for(square(*at), "the focus square after " + after)
        speech.set_mark()
        forward = at[1] < 7
        key("Right" if forward else "Left")
        at[1] += 1 if forward else -1
        heard_alone(square(*at), "a key on the board after " + after)

    match = home + "/heard.Mat"
    broken = home + "/broken.Mat"
    with open(broken, "wb") as junk:
        junk.write(b"not a match")
    # What opens it, what is heard when it has opened, and what closes it (a file's name
    # typed into a chooser's field and Return, or keys).
    windows = [
        ("Match Play", ["alt+g", "m"], r"Match Play", ["Escape"]),
        ("the Board Designer", ["alt+o", "b"], r"Board Designer", ["Escape"]),
        ("About", ["alt+h", "a"], r"About Vantorel", ["Return"]),
        ("the help", ["F1"], r"Help", ["Escape"]),
        ("the save chooser", ["ctrl+s"], r"Save Current Match", match),
        ("the open chooser", ["ctrl+o"], r"Open Match", match),
        ("a message box", ["ctrl+o"], r"Open Match", broken),
        ("the Game menu", ["alt+g"], r"Game|New", ["Escape", "Escape"]),
    ]
    for what, opening, heard, closing in windows:
        speech.set_mark()
        key(*opening)
        speech.wait_for(heard, what + " opening")
        time.sleep(0.5)
        screenshot(re.sub(r"\W+", "-", what.lower()))
        speech.set_mark()
        if isinstance(closing, str):
            subprocess.run(["xdotool", "type", "--delay", "30", closing], check=True)
            key("Return")
            if closing == broken:
                speech.wait_for(r".", "the message box")
                time.sleep(0.5)
                screenshot("message-box")
                speech.set_mark()
                key("Return")
        else:
            key(*closing)
        if what == "the open chooser":
            speech.wait_for(r"Match opened, 8 by 8\. ", "the opened match")
            at[:] = [0, 0]
        board_has_keys(what)
        if what == "the save chooser" and not os.path.exists(match):
            fail("the save chooser did not save " + match)
        say("after %s the board has the keys" % what)

main()
