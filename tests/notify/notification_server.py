#!/usr/bin/python3
"""A notification server of our own for tests, on the session bus named by
DBUS_SESSION_BUS_ADDRESS. It owns org.freedesktop.Notifications, writes each
Notify call as one JSON line to the log file, and on request emits the
ActionInvoked "default" signal that a click on a notification sends.

    notification_server.py LOG [--no-markup] [--silent]

--no-markup  the server does not advertise "body-markup"
--silent     Notify calls are never answered (a hung server)

Control (interface app.corvane.TestNotifications on the same object):
    Click(u id)   emits ActionInvoked(id, "default")
"""

import json
import sys

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
INTROSPECTION = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="app.corvane.TestNotifications">
    <method name="Click"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""


def main():
    log_path = sys.argv[1]
    markup = "--no-markup" not in sys.argv
    silent = "--silent" in sys.argv
    state = {"next": 1, "unanswered": []}
    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)

    def record(entry):
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "GetCapabilities":
            caps = ["actions", "body"] + (["body-markup"] if markup else [])
            invocation.return_value(GLib.Variant("(as)", (caps,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("corvane-test", "corvane", "1", "1.2")))
        elif method == "Notify":
            app, replaces, _icon, summary, body, actions, _hints, _timeout = params.unpack()
            server_id = replaces if replaces != 0 else state["next"]
            if replaces == 0:
                state["next"] += 1
            record({"app": app, "id": server_id, "replaces": replaces, "summary": summary, "body": body,
                    "actions": list(actions)})
            if silent:
                state["unanswered"].append(invocation)  # kept, so no reply is ever sent
                return
            invocation.return_value(GLib.Variant("(u)", (server_id,)))
        elif method == "CloseNotification":
            (server_id,) = params.unpack()
            connection.emit_signal(None, OBJECT_PATH, BUS_NAME, "NotificationClosed",
                                   GLib.Variant("(uu)", (server_id, 3)))
            invocation.return_value(None)
        elif method == "Click":
            (server_id,) = params.unpack()
            connection.emit_signal(None, OBJECT_PATH, BUS_NAME, "ActionInvoked",
                                   GLib.Variant("(us)", (server_id, "default")))
            connection.emit_signal(None, OBJECT_PATH, BUS_NAME, "NotificationClosed",
                                   GLib.Variant("(uu)", (server_id, 2)))
            invocation.return_value(None)

    def on_bus(connection, _name):
        for interface in node.interfaces:
            connection.register_object(OBJECT_PATH, interface, on_call, None, None)

    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameOwnerFlags.NONE, on_bus, None,
                     lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
