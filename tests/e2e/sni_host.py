#!/usr/bin/python3
"""A D-Bus notification area for the tests, as KDE's, GNOME's AppIndicator extension and the
Wayland panels provide one: a StatusNotifierWatcher that is also the host.

On the session bus named by DBUS_SESSION_BUS_ADDRESS it owns org.kde.StatusNotifierWatcher,
records the StatusNotifierItems that register and drops each when its owner leaves the bus.
Its test interface org.velocitor.TestHost (on the same object) lists the items and clicks one
as a panel does: Activate (left click), SecondaryActivate (middle click) or ContextMenu
(right click). It prints "ready" once it owns its name.

Usage: sni_host.py [--refuse]    --refuse: every RegisterStatusNotifierItem fails
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
INTROSPECTION = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.velocitor.TestHost">
    <method name="Items">
      <arg name="items" type="as" direction="out"/>
    </method>
    <method name="Click">
      <arg name="item" type="s" direction="in"/>
      <arg name="method" type="s" direction="in"/>
    </method>
  </interface>
</node>
"""


class Host:
    def __init__(self, refuse):
        self.refuse = refuse
        self.items = []  # "service/path", in the order they registered
        self.owners = {}  # item -> the unique name of the connection that owns it
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
        for interface in node.interfaces:
            self.bus.register_object(PATH, interface, self.on_call, self.on_get, None)
        self.bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                  "NameOwnerChanged", "/org/freedesktop/DBus", None,
                                  Gio.DBusSignalFlags.NONE, self.on_owner_changed)
        Gio.bus_own_name_on_connection(self.bus, WATCHER, Gio.BusNameOwnerFlags.NONE,
                                       self.on_name_acquired, self.on_name_lost)

    def on_name_acquired(self, *_):
        print("ready", flush=True)

    def on_name_lost(self, *_):
        print("lost the watcher name", file=sys.stderr, flush=True)
        sys.exit(1)

    def emit(self, signal, parameters=None):
        self.bus.emit_signal(None, PATH, WATCHER, signal, parameters)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            if self.refuse:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed",
                                             "this notification area takes no icons")
                return
            service = parameters.unpack()[0]
            # The item names its service (its object then is /StatusNotifierItem) or its path.
            item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
            owner = sender if service.startswith("/") else self.owner_of(service)
            if item not in self.items:
                self.items.append(item)
                self.owners[item] = owner
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        elif method == "Items":
            invocation.return_value(GLib.Variant("(as)", (self.items,)))
        elif method == "Click":
            item, click = parameters.unpack()
            service, _, item_path = item.partition("/")
            connection.call(service, "/" + item_path, ITEM_INTERFACE, click,
                            GLib.Variant("(ii)", (10, 10)), None, Gio.DBusCallFlags.NONE, 5000,
                            None, self.on_clicked, invocation)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_clicked(self, connection, result, invocation):
        try:
            connection.call_finish(result)
            invocation.return_value(None)
        except GLib.Error as error:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", error.message)

    def on_get(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def owner_of(self, service):
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetNameOwner",
                                   GLib.Variant("(s)", (service,)), None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def on_owner_changed(self, connection, sender, path, interface, signal, parameters):
        name, old_owner, new_owner = parameters.unpack()
        if new_owner:
            return
        for item in list(self.items):
            if self.owners.get(item) == old_owner or item.split("/", 1)[0] == name:
                self.items.remove(item)
                self.owners.pop(item, None)
                self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))


def main():
    Host("--refuse" in sys.argv[1:])
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
