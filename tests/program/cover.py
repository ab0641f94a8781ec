#!/usr/bin/python3
"""An undecorated window over the whole screen, above every other, named "Cover": what a maximised
application does to the desktop background. Prints "shown" once it is on screen; runs until killed."""
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

window = Gtk.Window(title="Cover")
window.set_decorated(False)
window.set_keep_above(True)
screen = Gdk.Screen.get_default()
window.move(0, 0)
window.set_default_size(screen.get_width(), screen.get_height())


def shown(*_):
    print("shown", flush=True)
    return False


window.connect("map-event", shown)
window.connect("destroy", Gtk.main_quit)
window.show_all()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, Gtk.main_quit)
Gtk.main()
