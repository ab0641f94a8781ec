#!/usr/bin/python3
"""Prints the screen position of the middle of a button in a running program's windows, found by its
accessible name, so a display test can click it with the pointer as a user would, wherever the
layout puts it. Exits with 1 when no such button is shown (a hidden header is inert, so its buttons
are not), and with 2 when the tree could not be read (a page that does not answer): that must never
pass for a hidden button. With --pressed, only a button shown pressed counts.

Usage: button_centre.py <process id> <name> [--pressed]
"""
import sys

from accessible_app import exit_with, windows_of
from gi.repository import Atspi

BUTTONS = (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)


def find(node, name, pressed, depth=0):
    # The page's tree is deep but small; the bound only guards against a cycle.
    if node is None or depth > 80:
        return None
    role = node.get_role()
    # The grid's list of tiles holds no control this looks for, and walking it costs the page
    # one call per tile.
    if role == Atspi.Role.LIST:
        return None
    if role in BUTTONS and node.get_name() == name:
        if not pressed or node.get_state_set().contains(Atspi.StateType.PRESSED):
            return node
    for index in range(node.get_child_count()):
        found = find(node.get_child_at_index(index), name, pressed, depth + 1)
        if found is not None:
            return found
    return None


def main():
    pid, name = int(sys.argv[1]), sys.argv[2]
    pressed = sys.argv[3:] == ["--pressed"]
    for window in windows_of(pid):
        button = find(window, name, pressed)
        if button is None:
            continue
        box = button.get_extents(Atspi.CoordType.SCREEN)
        if box.width <= 0 or box.height <= 0:
            continue
        print(box.x + box.width // 2, box.y + box.height // 2)
        return 0
    return 1


if __name__ == "__main__":
    exit_with(main)
