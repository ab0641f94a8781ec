#!/usr/bin/python3
"""Answers logind's Inhibit call on the test's own bus, for a build machine that has no logind.

The program's keep-awake child (systemd-inhibit) is pointed at this bus with DBUS_SYSTEM_BUS_ADDRESS;
the stand-in hands it the lock's file descriptor as logind does and prints one line when a lock is
taken ("taken WHAT WHO MODE") and one when its holder let it go ("released"), which is when the
descriptor's last copy closes. It prints "ready" once it owns logind's name. It ends with its bus.
"""
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = Gio.DBusNodeInfo.new_for_xml(
    """<node><interface name="org.freedesktop.login1.Manager">
         <method name="Inhibit">
           <arg type="s" direction="in"/><arg type="s" direction="in"/>
           <arg type="s" direction="in"/><arg type="s" direction="in"/>
           <arg type="h" direction="out"/>
         </method>
       </interface></node>"""
).interfaces[0]


def say(line):
    print(line, flush=True)


def on_released(channel, _condition):
    say("released")
    channel.shutdown(False)
    return False


def on_call(_connection, _sender, _path, _interface, method, parameters, invocation):
    if method != "Inhibit":
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
        return
    what, who, _why, mode = parameters.unpack()
    held, handed = os.pipe()
    descriptors = Gio.UnixFDList.new()
    descriptors.append(handed)
    os.close(handed)
    channel = GLib.IOChannel.unix_new(held)
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.HUP | GLib.IOCondition.ERR, on_released)
    say(f"taken {what} {who} {mode}")
    invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), descriptors)


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.set_exit_on_close(False)
    bus.connect("closed", lambda *_: loop.quit())
    bus.register_object("/org/freedesktop/login1", INTERFACE, on_call, None, None)
    Gio.bus_own_name_on_connection(
        bus, "org.freedesktop.login1", Gio.BusNameOwnerFlags.NONE, lambda *_: say("ready"), lambda *_: loop.quit()
    )
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
