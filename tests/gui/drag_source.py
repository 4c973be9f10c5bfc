"""A GTK drag source for GUI tests, as a file manager is one: a small window at X, Y whose label
can be dragged with the first mouse button, offering the files named on the command line as a
text/uri-list. Every request for the list appends "get" to LOG; "ready" is appended once the window
is mapped on the screen, "press" when the first button goes down on it, "begin" when a drag starts
and "end" when it has ended.
    /usr/bin/python3 drag_source.py LOG X Y FILE..."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def note(log, line):
    with open(log, "a", encoding="utf-8") as f:
        f.write(line + "\n")


def main():
    log, x, y, *files = sys.argv[1:]
    uris = [GLib.filename_to_uri(f, None) for f in files]
    window = Gtk.Window(title="Drag source")
    window.set_default_size(160, 160)
    window.move(int(x), int(y))
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="files"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()

    def data_get(_widget, _context, data, _info, _time):
        data.set_uris(uris)
        note(log, "get")

    box.connect("drag-data-get", data_get)
    box.connect("button-press-event", lambda *_: note(log, "press") and False)
    box.connect("drag-begin", lambda *_: note(log, "begin"))
    box.connect("drag-end", lambda *_: note(log, "end"))
    window.connect("map-event", lambda *_: note(log, "ready") and False)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
