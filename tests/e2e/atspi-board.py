#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The board as a screen reader sees it, read from the accessibility bus: the program runs under
# Xvfb in a D-Bus session of its own (see atspi-board), with Qt's bridge to the bus switched on.
# Checks that the board is a table of 8 x 8 cells, that a cell's name says its row, column and
# contents, that a key moving the focus square makes the next cell the focused object, and that
# a move made with the keys is announced by a notification that shows.
# Usage: atspi-board.py PROGRAM FOLDER
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def fail(message):
    print("atspi: FAILED: " + message, flush=True)
    sys.exit(1)


def say(message):
    print("atspi: " + message, flush=True)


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


def main():
    program, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    home = tempfile.mkdtemp(prefix="vantorel-atspi-")
    environment = dict(os.environ)
    environment.update({
        "XDG_CONFIG_HOME": home + "/config",
        "XDG_STATE_HOME": home + "/state",
        "SDL_AUDIODRIVER": "dummy",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
    })
    process = subprocess.Popen([program], env=environment)
    try:
        Atspi.init()
        desktop = Atspi.get_desktop(0)
        board = None
        deadline = time.time() + 60
        while board is None and time.time() < deadline:
            if process.poll() is not None:
                fail("the program ended (exit code %d)" % process.returncode)
            board = find(desktop, lambda o: o.get_role() == Atspi.Role.TABLE and
                         o.get_name() == "Board")
            if board is None:
                time.sleep(0.5)
        if board is None:
            fail("no table named Board on the accessibility bus")
        if "Table" not in board.get_interfaces():
            fail("the board has no table interface")
        rows, columns = Atspi.Table.get_n_rows(board), Atspi.Table.get_n_columns(board)
        if (rows, columns) != (8, 8):
            fail("the board is %d x %d cells, not 8 x 8" % (rows, columns))
        first = Atspi.Table.get_accessible_at(board, 0, 0).get_name()
        if not first.startswith("row 1, column 1, "):
            fail("the top-left cell is named %r" % first)
        last = Atspi.Table.get_accessible_at(board, 7, 7).get_name()
        if not last.startswith("row 8, column 8, "):
            fail("the bottom-right cell is named %r" % last)
        say("board: 8 x 8 cells, the first named %r" % first)

        focused = []

        def on_focus(event):
            if event.detail1 == 1:
                try:
                    focused.append(event.source.get_name())
                except GLib.Error:
                    pass

        listener = Atspi.EventListener.new(on_focus)
        listener.register("object:state-changed:focused")
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Vantorel$"],
                                capture_output=True, text=True, check=True).stdout.split()[0]
        time.sleep(1.5)  # the title picture goes
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        time.sleep(0.5)
        for key in ["Right", "Down"]:
            subprocess.run(["xdotool", "key", key], check=True)
            time.sleep(0.3)
        context = GLib.MainContext.default()
        deadline = time.time() + 10
        while time.time() < deadline and not any(n.startswith("row 2, column 2, ") for n in focused):
            while context.pending():
                context.iteration(False)
            time.sleep(0.05)
        subprocess.run(["import", "-window", "root", folder + "/atspi-focus.png"], check=False)
        if not any(n.startswith("row 1, column 2, ") for n in focused):
            fail("Right did not focus row 1, column 2 (focus went to %r)" % focused)
        if not any(n.startswith("row 2, column 2, ") for n in focused):
            fail("Down did not focus row 2, column 2 (focus went to %r)" % focused)
        say("focus followed the keys: %r" % focused)
        listener.deregister("object:state-changed:focused")

        # A clone made with the keys: on the player's turn, the focus square goes to a piece of
        # the player with an empty neighbour, Space selects it, Right, Left, Up or Down goes to
        # the neighbour and Enter moves there.
        def pane_says(text):
            return find(desktop, lambda o: o.get_name() == text) is not None

        deadline = time.time() + 20
        while not pane_says("The player is to move") and time.time() < deadline:
            time.sleep(0.5)
        if not pane_says("The player is to move"):
            fail("the status bar never said that the player is to move")

        def name(row, column):
            return Atspi.Table.get_accessible_at(board, row, column).get_name()

        steps = {(0, 1): "Right", (0, -1): "Left", (1, 0): "Down", (-1, 0): "Up"}
        choice = None
        for row in range(8):
            for column in range(8):
                if choice is None and name(row, column).endswith(", your piece"):
                    for (dr, dc), key in steps.items():
                        r, c = row + dr, column + dc
                        if choice is None and 0 <= r < 8 and 0 <= c < 8 and \
                                name(r, c).endswith(", empty"):
                            choice = (row, column, key)
        if choice is None:
            fail("no piece of the player with an empty neighbour")
        row, column, key = choice
        told = []

        def on_shown(event):
            try:
                if event.detail1 == 1 and event.source.get_role() == Atspi.Role.NOTIFICATION:
                    told.append(event.source.get_name())
            except GLib.Error:
                pass

        telling = Atspi.EventListener.new(on_shown)
        telling.register("object:state-changed:showing")

        def pump(seconds):
            # The notification's name is read as its event arrives: it changes with the next.
            end = time.time() + seconds
            while time.time() < end:
                while context.pending():
                    context.iteration(False)
                time.sleep(0.01)

        keys = ["Page_Up", "Home"] + ["Down"] * row + ["Right"] * column + ["space", key, "Return"]
        for k in keys:
            subprocess.run(["xdotool", "key", k], check=True)
            pump(0.15)
        deadline = time.time() + 10
        while time.time() < deadline and not any(d.startswith("You cloned ") for d in told):
            while context.pending():
                context.iteration(False)
            time.sleep(0.05)
        subprocess.run(["import", "-window", "root", folder + "/atspi-move.png"], check=False)
        if not any(d.startswith("You cloned from row %d, column %d " % (row + 1, column + 1))
                   for d in told):
            fail("the clone from row %d, column %d was not announced (heard %r)" %
                 (row + 1, column + 1, told))
        say("the move was announced: %r" % told[-1])
        telling.deregister("object:state-changed:showing")
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
    say("passed")


main()
