"""What the display tests' tree readers share: the top-level accessible nodes of a running
program, found by its process id, and the exit status that tells a tree that could not be read
(a page that does not answer, a node gone meanwhile) from an answer."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def windows_of(pid):
    """Yields the program's windows, in the order its accessible tree lists them."""
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_process_id() != pid:
            continue
        for window_index in range(application.get_child_count()):
            yield application.get_child_at_index(window_index)


def exit_with(main):
    """Exits with what `main` returns, or with 2 when the tree could not be read: that must never
    pass for an answer."""
    try:
        sys.exit(main())
    except GLib.Error as error:
        print(error, file=sys.stderr)
        sys.exit(2)
