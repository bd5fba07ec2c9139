#!/usr/bin/python3
"""A desktop's portal with GlobalShortcuts, for tests. Owns org.freedesktop.portal.Desktop on the
session bus and prints "ready" once it does, then one JSON line per call it gets, and "done"
after each line of stdin. With
--without-shortcuts it offers only another interface, as portals before GlobalShortcuts did.

Lines on stdin steer it:
  activate          Activated, then Deactivated, on the latest open session
  refuse <code>     answers the next bind with this response (1 cancelled, 2 failed)
  describe <text>   reports this trigger_description for the next binds
  close             closes the latest open session, as a desktop may"""
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
XML = """<node>
<interface name="org.freedesktop.portal.GlobalShortcuts">
  <method name="CreateSession">
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
  </method>
  <method name="BindShortcuts">
    <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
    <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/>
  </method>
  <signal name="Activated">
    <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
  </signal>
  <signal name="Deactivated">
    <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
  </signal>
  <property name="version" type="u" access="read"/>
</interface>
<interface name="org.freedesktop.portal.Session">
  <method name="Close"/>
  <signal name="Closed"><arg type="a{sv}"/></signal>
</interface>
<interface name="org.freedesktop.portal.Settings">
  <property name="version" type="u" access="read"/>
</interface>
</node>"""

node = Gio.DBusNodeInfo.new_for_xml(XML)
shortcuts_interface, session_interface, settings_interface = node.interfaces
sessions = {}  # path -> (owner, registration id)
pending_refusal = []
description = [None]


def record(**call):
    print(json.dumps(call), flush=True)


def path_part(sender):
    return sender[1:].replace(".", "_")


def respond(connection, sender, token, response, results):
    path = f"{PATH}/request/{path_part(sender)}/{token}"
    # Answered after the call's reply, as a portal that asks the user does.
    GLib.idle_add(lambda: connection.emit_signal(
        sender, path, "org.freedesktop.portal.Request", "Response",
        GLib.Variant("(ua{sv})", (response, results))) and False)
    return path


def session_call(connection, sender, path, interface, method, args, invocation):
    owner, registration = sessions.get(path, (None, None))
    if owner != sender:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "not yours")
        return
    record(call="Close", session=path)
    connection.unregister_object(registration)
    del sessions[path]
    invocation.return_value(None)


def shortcuts_call(connection, sender, path, interface, method, args, invocation):
    values = args.unpack()
    if method == "CreateSession":
        options = values[0]
        session = f"{PATH}/session/{path_part(sender)}/{options['session_handle_token']}"
        registration = connection.register_object(session, session_interface, session_call,
                                                  None, None)
        sessions[session] = (sender, registration)
        record(call="CreateSession", session=session)
        invocation.return_value(GLib.Variant("(o)", (respond(
            connection, sender, options["handle_token"], 0,
            {"session_handle": GLib.Variant("s", session)}),)))
    elif method == "BindShortcuts":
        session, shortcuts, parent, options = values
        record(call="BindShortcuts", session=session, shortcuts=shortcuts, parent=parent)
        if pending_refusal:
            answer = (pending_refusal.pop(0), {})
        else:
            bound = [(id, {"description": GLib.Variant("s", props.get("description", "")),
                           "trigger_description": GLib.Variant(
                               "s", description[0] or props.get("preferred_trigger", ""))})
                     for id, props in shortcuts]
            answer = (0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})
        invocation.return_value(GLib.Variant("(o)", (respond(
            connection, sender, options["handle_token"], *answer),)))


def get_version(connection, sender, path, interface, name):
    return GLib.Variant("u", 1)


def command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    word, _, rest = line.strip().partition(" ")
    if word == "activate" and sessions:
        session, (owner, _) = list(sessions.items())[-1]
        for signal in ("Activated", "Deactivated"):
            bus.emit_signal(owner, PATH, SHORTCUTS, signal, GLib.Variant(
                "(osta{sv})", (session, "toggle-overlay", GLib.get_monotonic_time() // 1000, {})))
        record(call="emitted", session=session)
    elif word == "close" and sessions:
        session, (owner, registration) = list(sessions.items())[-1]
        bus.emit_signal(owner, session, "org.freedesktop.portal.Session", "Closed",
                        GLib.Variant("(a{sv})", ({},)))
        bus.unregister_object(registration)
        del sessions[session]
        record(call="closed", session=session)
    elif word == "refuse":
        pending_refusal.append(int(rest))
    elif word == "describe":
        description[0] = rest
    print("done", flush=True)
    return True


def acquired(connection, name):
    print("ready", flush=True)


def lost(connection, name):
    print("lost", name, flush=True)
    sys.exit(1)


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
if "--without-shortcuts" in sys.argv:
    bus.register_object(PATH, settings_interface, None, get_version, None)
else:
    bus.register_object(PATH, shortcuts_interface, shortcuts_call, get_version, None)
GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, command)
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
loop = GLib.MainLoop()
loop.run()
