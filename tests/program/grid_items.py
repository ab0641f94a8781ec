#!/usr/bin/python3
"""Prints the accessible names of the grid tiles a running program shows on screen, each with the
screen position of its top edge, then of its left edge, its width and its height (tabs between),
one a line in the grid's order, so a display test can tell how far the grid is scrolled and where
to point at a tile. A tile counts when its middle lies inside the window that holds the grid (the
grid draws a band of tiles above and below the view too). Exits with 1 when no grid is shown, and
with 2 when the tree could not be read (a page that does not answer).

Usage: grid_items.py <process id>
"""
import sys

from accessible_app import exit_with, windows_of
from gi.repository import Atspi


def find_list(node, depth=0):
    # The page's tree is deep but small; the bound only guards against a cycle.
    if node is None or depth > 80:
        return None
    if node.get_role() == Atspi.Role.LIST:
        return node
    for index in range(node.get_child_count()):
        found = find_list(node.get_child_at_index(index), depth + 1)
        if found is not None:
            return found
    return None


def tile_name(cell):
    # The cell holds the tile's button, named after the file.
    for index in range(cell.get_child_count()):
        child = cell.get_child_at_index(index)
        if child is not None and child.get_name():
            return child.get_name()
    return cell.get_name()


def inside(box, frame):
    x, y = box.x + box.width // 2, box.y + box.height // 2
    return frame.x <= x < frame.x + frame.width and frame.y <= y < frame.y + frame.height


def main():
    for window in windows_of(int(sys.argv[1])):
        grid = find_list(window)
        if grid is None:
            continue
        frame = window.get_extents(Atspi.CoordType.SCREEN)
        for cell_index in range(grid.get_child_count()):
            cell = grid.get_child_at_index(cell_index)
            if cell is None:
                continue
            box = cell.get_extents(Atspi.CoordType.SCREEN)
            if inside(box, frame):
                print(f"{tile_name(cell)}\t{box.y}\t{box.x}\t{box.width}\t{box.height}")
        return 0
    return 1


if __name__ == "__main__":
    exit_with(main)
