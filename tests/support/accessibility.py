"""The real windows of a running program read through the accessibility bus (AT-SPI), as a
screen reader sees them: window titles, button captions, label texts and their places.

The test starts a session bus and the accessibility bus launcher (by pid, through its
Session), and the program with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 so that Qt joins the bus.
"""

import os
import subprocess


def start_bus(session, env):
    """A session bus and an accessibility bus for the programs started with env; env gets the
    variables that lead them there."""
    bus = session.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                        env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    session.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Accessibility:
    def __init__(self, env):
        # The AT-SPI library finds its bus through these when it is first used.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
        if "DISPLAY" in env:
            os.environ["DISPLAY"] = env["DISPLAY"]
        else:
            os.environ.pop("DISPLAY", None)
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        self.atspi = Atspi
        self.gerror = GLib.GError

    # ---- Nodes that go away ----------------------------------------------------------------
    # A window that closes takes its nodes with it, also while a test reads them (a wait for
    # a window to close lists the windows as it closes): the bus then answers that the object
    # is gone. That is a node that vanished, read as nothing; any other error is a failure.

    def vanished(self, error):
        return isinstance(error, self.gerror) and "No such object path" in error.message

    def read(self, node, what, gone=None):
        """what(node), or gone when node went away before or while it was read."""
        try:
            return what(node)
        except self.gerror as error:
            if not self.vanished(error):
                raise
            return gone

    def children(self, node):
        """node's children that are still there, in order."""
        count = self.read(node, lambda n: n.get_child_count(), 0)
        children = [self.read(node, lambda n: n.get_child_at_index(i)) for i in range(count)]
        return [child for child in children if child is not None]

    def application(self, name):
        desktop = self.atspi.get_desktop(0)
        desktop.clear_cache()
        for app in self.children(desktop):
            if self.read(app, lambda a: a.get_name()) == name:
                app.clear_cache()
                return app
        return None

    def nodes(self, root, role=None, name=None):
        """Every node under root (depth first) with this role name and name, if given; a
        node that went away is left out with everything under it."""
        found = []

        def walk(node):
            if node is None:
                return
            role_and_name = self.read(node, lambda n: (n.get_role_name(), n.get_name()))
            if role_and_name is None:
                return
            if (role is None or role_and_name[0] == role) and \
                    (name is None or role_and_name[1] == name):
                found.append(node)
            for child in self.children(node):
                walk(child)

        walk(root)
        return found

    def window(self, app_name, title):
        """The window of the application titled title, if it is there."""
        app = self.application(app_name)
        if app is None:
            return None
        for window in self.children(app):
            if self.read(window, lambda w: w.get_name()) == title:
                return window
        return None

    def showing(self, node):
        """Whether node shows; a node that went away does not."""
        return self.read(node, lambda n: n.get_state_set().contains(
            self.atspi.StateType.SHOWING), False)

    def centre(self, node):
        box = node.get_extents(self.atspi.CoordType.SCREEN)
        return box.x + box.width // 2, box.y + box.height // 2

    # ---- Reading a window as a table, focus and events ---------------------------------------

    # The states a table row shows, as AT-SPI names them.
    STATES = ("enabled", "focusable", "editable", "read-only", "checked", "showing")

    def row(self, node):
        """(role, name, states) of one node; states are those of STATES it has, in that
        order, joined by spaces."""
        state_set = node.get_state_set()
        states = [name for name in self.STATES
                  if state_set.contains(getattr(self.atspi.StateType,
                                                name.upper().replace("-", "_")))]
        return (node.get_role_name(), node.get_name(), " ".join(states))

    def rows(self, root):
        """The window and every node below it that is still there, depth first, as rows."""
        rows = [self.read(node, self.row) for node in self.nodes(root)]
        return [row for row in rows if row is not None]

    def focused(self, app_name):
        """The node of the application that has the keyboard focus, or None."""
        app = self.application(app_name)
        if app is None:
            return None
        # Qt marks a list's current row focused whether or not the list has the focus: the
        # list itself stands for it.
        focused = [node for node in self.nodes(app)
                   if self.read(node, lambda n: n.get_state_set().contains(
                       self.atspi.StateType.FOCUSED) and
                       n.get_role_name() not in ("list item", "table cell"), False)]
        return focused[0] if focused else None

    def record_events(self, *event_types):
        """Starts recording events of these types (say "object:property-change:accessible-name");
        returns the list that pump() fills with (type, source name, source role, data)."""
        from gi.repository import GLib
        self.glib = GLib
        recorded = []

        def on_event(event):
            source = event.source
            try:
                name, role = source.get_name(), source.get_role_name()
            except Exception:  # the source may be gone by now
                name, role = "", ""
            data = event.any_data
            if hasattr(data, "get_value"):  # a GValue: a property's new value
                data = data.get_value()
            if not isinstance(data, str):
                data = ""
            # A new name comes as the source's name (the bus reads it from the program).
            if not data and event.type.startswith("object:property-change:accessible-name"):
                data = name
            recorded.append((event.type, name, role, data))

        self.listener = self.atspi.EventListener.new(on_event)
        for event_type in event_types:
            self.listener.register(event_type)
        return recorded

    def pump(self):
        """Delivers the events that have arrived."""
        context = self.glib.MainContext.default()
        while context.iteration(False):
            pass
