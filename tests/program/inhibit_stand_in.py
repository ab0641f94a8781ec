#!/usr/bin/python3
"""Answers the desktop's keep-awake calls on the test's own bus, for a machine that has no desktop.

Serves the ways named as arguments, each owning its service's name on the session bus (logind's
too: tests point the system bus at the same one): "portal" (org.freedesktop.portal.Inhibit),
"screensaver" (org.freedesktop.ScreenSaver) and "logind" (org.freedesktop.login1.Manager.Inhibit,
handing over the lock's descriptor as logind does). A way written "refuse-NAME" owns the name but
answers every call with an error. Prints "ready" once every name is owned, then one line per lock
taken ("taken portal FLAGS REASON", "taken screensaver WHO", "taken logind WHAT WHO MODE") and
one when it is let go ("released WAY"). It ends with its bus.
"""
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SERVICES = {
    "portal": (
        "org.freedesktop.portal.Desktop",
        "/org/freedesktop/portal/desktop",
        """<node><interface name="org.freedesktop.portal.Inhibit">
             <method name="Inhibit">
               <arg type="s" direction="in"/><arg type="u" direction="in"/>
               <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
             </method></interface></node>""",
    ),
    "screensaver": (
        "org.freedesktop.ScreenSaver",
        "/org/freedesktop/ScreenSaver",
        """<node><interface name="org.freedesktop.ScreenSaver">
             <method name="Inhibit">
               <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/>
             </method>
             <method name="UnInhibit"><arg type="u" direction="in"/></method>
           </interface></node>""",
    ),
    "logind": (
        "org.freedesktop.login1",
        "/org/freedesktop/login1",
        """<node><interface name="org.freedesktop.login1.Manager">
             <method name="Inhibit">
               <arg type="s" direction="in"/><arg type="s" direction="in"/>
               <arg type="s" direction="in"/><arg type="s" direction="in"/>
               <arg type="h" direction="out"/>
             </method></interface></node>""",
    ),
}

REQUEST = Gio.DBusNodeInfo.new_for_xml(
    """<node><interface name="org.freedesktop.portal.Request">
         <method name="Close"/></interface></node>"""
).interfaces[0]


def say(line):
    print(line, flush=True)


class StandIn:
    def __init__(self, bus):
        self.bus = bus
        self.cookies = set()
        self.next_cookie = 1
        self.requests = 0

    def refuse(self, invocation):
        invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "refused by the stand-in")

    def portal(self, method, parameters, invocation):
        _window, flags, options = parameters.unpack()
        self.requests += 1
        path = f"/org/freedesktop/portal/desktop/request/stand_in/t{self.requests}"
        registration = []

        def on_close(_c, _s, _p, _i, _m, _params, close_invocation):
            say("released portal")
            self.bus.unregister_object(registration[0])
            close_invocation.return_value(None)

        registration.append(self.bus.register_object(path, REQUEST, on_close, None, None))
        say(f"taken portal {flags} {options.get('reason', '')}")
        invocation.return_value(GLib.Variant("(o)", (path,)))

    def screensaver(self, method, parameters, invocation):
        if method == "UnInhibit":
            (cookie,) = parameters.unpack()
            if cookie in self.cookies:
                self.cookies.discard(cookie)
                say("released screensaver")
            invocation.return_value(None)
            return
        who, _why = parameters.unpack()
        cookie = self.next_cookie
        self.next_cookie += 1
        self.cookies.add(cookie)
        say(f"taken screensaver {who}")
        invocation.return_value(GLib.Variant("(u)", (cookie,)))

    def logind(self, method, parameters, invocation):
        what, who, _why, mode = parameters.unpack()
        held, handed = os.pipe()
        descriptors = Gio.UnixFDList.new()
        descriptors.append(handed)
        os.close(handed)
        channel = GLib.IOChannel.unix_new(held)

        def on_released(released_channel, _condition):
            say("released logind")
            released_channel.shutdown(False)
            return False

        GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IOCondition.HUP | GLib.IOCondition.ERR, on_released)
        say(f"taken logind {what} {who} {mode}")
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), descriptors)


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.set_exit_on_close(False)
    bus.connect("closed", lambda *_: loop.quit())
    stand_in = StandIn(bus)
    waiting = set()
    for way in sys.argv[1:]:
        refused = way.startswith("refuse-")
        name = way[len("refuse-"):] if refused else way
        service, path, xml = SERVICES[name]
        interface = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        handler = getattr(stand_in, name)

        def on_call(_c, _s, _p, _i, method, parameters, invocation, handler=handler, refused=refused):
            if refused:
                stand_in.refuse(invocation)
            else:
                handler(method, parameters, invocation)

        bus.register_object(path, interface, on_call, None, None)
        waiting.add(service)

        def on_acquired(_connection, acquired):
            waiting.discard(acquired)
            if not waiting:
                say("ready")

        Gio.bus_own_name_on_connection(bus, service, Gio.BusNameOwnerFlags.NONE, on_acquired, lambda *_: loop.quit())
    if not waiting:
        say("ready")
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
