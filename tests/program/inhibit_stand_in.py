#!/usr/bin/python3
"""Answers the desktop's keep-awake calls on the test's own bus, for a machine that has no desktop.

Serves the ways named as arguments, each owning its service's name on the session bus (logind's
too: tests point the system bus at the same one): "portal" (org.freedesktop.portal.Inhibit),
"screensaver" (org.freedesktop.ScreenSaver) and "logind" (org.freedesktop.login1.Manager.Inhibit,
handing over the lock's descriptor as logind does). A way written "refuse-NAME" owns the name but
answers every call with an error; "silent-NAME" never answers; "slow-NAME" grants one second
late; "vanish-NAME" leaves the bus (ends) when it is asked, without answering. Prints "ready" once
every name is owned, then one line per lock taken ("taken portal FLAGS REASON", "taken screensaver
WHO", "taken logind WHAT WHO MODE") and one when it is let go ("released WAY"), also when its
holder leaves the bus still holding it, as the desktop's services do. It ends with its bus.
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

MODES = ("refuse", "silent", "slow", "vanish")
SLOW_MS = 1000

REQUEST = Gio.DBusNodeInfo.new_for_xml(
    """<node><interface name="org.freedesktop.portal.Request">
         <method name="Close"/></interface></node>"""
).interfaces[0]


def say(line):
    print(line, flush=True)


class StandIn:
    def __init__(self, bus):
        self.bus = bus
        self.cookies = {}
        self.next_cookie = 1
        self.requests = 0
        self.watched = set()
        self.holds = {}  # the holder's bus name: what to do when it leaves the bus still holding

    def held_by(self, invocation, key, release):
        """Lets `release` run when the caller leaves the bus before letting go."""
        sender = invocation.get_sender()
        self.holds.setdefault(sender, {})[key] = release
        if sender in self.watched:
            return
        self.watched.add(sender)

        def on_vanished(_connection, name):
            for left in list(self.holds.pop(name, {}).values()):
                left()

        Gio.bus_watch_name_on_connection(self.bus, sender, Gio.BusNameWatcherFlags.NONE, None, on_vanished)

    def let_go(self, invocation, key):
        self.holds.get(invocation.get_sender(), {}).pop(key, None)

    def refuse(self, invocation):
        invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "refused by the stand-in")

    def portal(self, method, parameters, invocation):
        _window, flags, options = parameters.unpack()
        self.requests += 1
        path = f"/org/freedesktop/portal/desktop/request/stand_in/t{self.requests}"
        registration = []

        def release():
            say("released portal")
            self.bus.unregister_object(registration[0])

        def on_close(_c, _s, _p, _i, _m, _params, close_invocation):
            self.let_go(close_invocation, path)
            release()
            close_invocation.return_value(None)

        registration.append(self.bus.register_object(path, REQUEST, on_close, None, None))
        self.held_by(invocation, path, release)
        say(f"taken portal {flags} {options.get('reason', '')}")
        invocation.return_value(GLib.Variant("(o)", (path,)))

    def screensaver(self, method, parameters, invocation):
        if method == "UnInhibit":
            (cookie,) = parameters.unpack()
            if cookie in self.cookies:
                self.let_go(invocation, ("screensaver", cookie))
                self.cookies[cookie]()
            invocation.return_value(None)
            return
        who, _why = parameters.unpack()
        cookie = self.next_cookie
        self.next_cookie += 1

        def release():
            if self.cookies.pop(cookie, None) is not None:
                say("released screensaver")

        self.cookies[cookie] = release
        self.held_by(invocation, ("screensaver", cookie), release)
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
    silent = []
    for way in sys.argv[1:]:
        mode, _, name = way.rpartition("-")
        assert mode in ("",) + MODES, way
        service, path, xml = SERVICES[name]
        interface = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        handler = getattr(stand_in, name)

        def on_call(_c, _s, _p, _i, method, parameters, invocation, handler=handler, mode=mode):
            if mode == "refuse":
                stand_in.refuse(invocation)
            elif mode == "silent":
                silent.append(invocation)  # kept, so no error goes back for it either
            elif mode == "vanish":
                say("vanished")
                os._exit(0)
            elif mode == "slow":
                def late():
                    handler(method, parameters, invocation)
                    return False

                GLib.timeout_add(SLOW_MS, late)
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
