#!/usr/bin/python3
"""Reads (and presses) a running program's accessibility tree; prints JSON.

  atspi_probe.py apps
  atspi_probe.py tree  (--app NAME | --pid PID) [--depth N]
      N levels beneath the app: 2 reaches the controls of its windows, not a list's rows
  atspi_probe.py find  (--app NAME | --pid PID) --name NAME [--role ROLE]
  atspi_probe.py press (--app NAME | --pid PID) --name NAME [--action ACTION]
  atspi_probe.py set-text (--app NAME | --pid PID) --name NAME --text TEXT
  atspi_probe.py count (--app NAME | --pid PID) --name NAME
  atspi_probe.py items (--app NAME | --pid PID) --name NAME [--first N] [--count N]
  atspi_probe.py view  (--app NAME | --pid PID) --name NAME
      a list's first selected row (-1 if none) and the row at its top (0 if none is)
  atspi_probe.py listen (--app NAME | --pid PID) --events TYPE,... --seconds S
      prints "ready" once listening, then, after S seconds, the events of the app as JSON

A fresh process each time, so nothing is read from a stale cache.
"""

import argparse
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_NODES = 20000
MAX_DEPTH = 60
MAX_FRAME = 16  # pixels between a list's edge and its first row


class ProbeError(Exception):
    pass


def role_of(acc):
    try:
        return acc.get_role_name()
    except Exception:
        return "?"


def text_of(acc):
    """The accessible's own text: Text interface first, then Value, then name."""
    try:
        text = acc.get_text_iface()
        if text is not None:
            # Through the interface: on newer PyGObject, text.get_text() resolves to
            # Accessible.get_text(), which takes no range and fails.
            return Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    except Exception:
        pass
    try:
        value = acc.get_value_iface()
        if value is not None:
            return value.get_current_value()
    except Exception:
        pass
    try:
        return acc.get_name() or ""
    except Exception:
        return ""


def states_of(acc):
    try:
        states = acc.get_state_set().get_states()
        return sorted(Atspi.StateType(s).value_nick for s in states)
    except Exception:
        return []


def actions_of(acc):
    try:
        action = acc.get_action_iface()
        if action is None:
            return []
        return [action.get_action_name(i) for i in range(action.get_n_actions())]
    except Exception:
        return []


def children(acc):
    try:
        count = acc.get_child_count()
    except Exception:
        return []
    out = []
    for i in range(min(count, MAX_NODES)):
        try:
            child = acc.get_child_at_index(i)
        except Exception:
            child = None
        if child is not None:
            out.append(child)
    return out


def extents_of(acc, kind):
    try:
        component = acc.get_component_iface()
        if component is None:
            return None
        box = component.get_extents(kind)
        return [box.x, box.y, box.width, box.height]
    except Exception:
        return None


def describe(acc, with_children=True):
    node = {"role": role_of(acc), "name": acc.get_name() or "", "description": acc.get_description() or "",
            "text": text_of(acc),
            "states": states_of(acc), "actions": actions_of(acc),
            "window_box": extents_of(acc, Atspi.CoordType.WINDOW),
            "screen_box": extents_of(acc, Atspi.CoordType.SCREEN)}
    if with_children:
        node["children"] = [describe(c, False) for c in children(acc)]
    return node


def walk(root):
    seen, todo = 0, [(root, 0)]
    while todo and seen < MAX_NODES:
        acc, depth = todo.pop(0)
        seen += 1
        yield acc
        if depth < MAX_DEPTH:
            todo.extend((c, depth + 1) for c in children(acc))


def find_app(args):
    desktop = Atspi.get_desktop(0)
    names = []
    for app in children(desktop):
        try:
            name, pid = app.get_name(), app.get_process_id()
        except Exception:
            continue
        names.append({"name": name, "pid": pid})
        if (args.pid is not None and pid == args.pid) or (args.app is not None and name == args.app):
            return app
    raise ProbeError(f"no application {args.app or args.pid} on the accessibility bus; "
                     f"there are {names}")


def find_node(app, name, role=None):
    for acc in walk(app):
        try:
            if acc.get_name() == name and (role is None or role_of(acc) == role):
                return acc
        except Exception:
            continue
    raise ProbeError(f"no accessible named {name!r}" + (f" with role {role!r}" if role else ""))


def tree(acc, levels, depth=0):
    node = describe(acc, False)
    if depth < levels:
        node["children"] = [tree(c, levels, depth + 1) for c in children(acc)]
    return node


def view_of(node):
    """{"selected": first selected row or -1, "top": the row shown at the top or 0}, read
    from the list's selection and at the point where its rows start: a few calls however
    long the list is, where reading each row's states would take thousands."""
    table = node.get_table_iface()
    component = node.get_component_iface()
    if table is None or component is None:
        raise ProbeError(f"{node.get_name()!r} is no list with a table and a place on screen")
    selected = Atspi.Table.get_selected_rows(table)
    x, y, width, height = extents_of(node, Atspi.CoordType.SCREEN)
    top = 0
    # Down from the list's top edge, past its frame, to the first row.
    for dy in range(min(height, MAX_FRAME)):
        row = Atspi.Component.get_accessible_at_point(component, x + width // 2, y + dy, Atspi.CoordType.SCREEN)
        if row is not None:
            top = row.get_index_in_parent()
            break
    return {"selected": min(selected) if selected else -1, "top": top}


def listen(args):
    """The app's events of these types for so many seconds: type, source (a notification's labels too),
    details, data."""
    from gi.repository import GLib

    app = find_app(args)
    pid = app.get_process_id()
    heard = []

    def on_event(event):
        try:
            if event.source is None or event.source.get_process_id() != pid:
                return
            data = event.any_data
            if isinstance(data, Atspi.Accessible):
                data = {"role": role_of(data), "name": data.get_name() or ""}
            elif not isinstance(data, (str, int, float, bool, type(None))):
                data = str(data)
            role = role_of(event.source)
            heard.append({"type": event.type, "source_role": role,
                          "source_name": event.source.get_name() or "",
                          # what a notification says is in its labels
                          "source_labels": [c.get_name() or "" for c in children(event.source)
                                            if role_of(c) == "label"] if role == "notification" else [],
                          "detail1": event.detail1, "detail2": event.detail2, "data": data})
        except Exception as e:  # an object gone meanwhile
            heard.append({"type": event.type, "error": str(e)})

    listener = Atspi.EventListener.new(on_event)
    for kind in args.events.split(","):
        listener.register(kind)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    loop = GLib.MainLoop()
    GLib.timeout_add(int(args.seconds * 1000), loop.quit)
    loop.run()
    return heard


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("command", choices=["apps", "tree", "find", "press", "set-text", "count", "items", "view",
                                       "listen"])
    ap.add_argument("--app")
    ap.add_argument("--pid", type=int)
    ap.add_argument("--name")
    ap.add_argument("--role")
    ap.add_argument("--action")
    ap.add_argument("--text")
    ap.add_argument("--depth", type=int, default=MAX_DEPTH)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--count", type=int)
    ap.add_argument("--described", action="store_true", help="items: each with its description")
    ap.add_argument("--chars", type=int, help="items --described: names cut to this many characters")
    ap.add_argument("--events")
    ap.add_argument("--seconds", type=float, default=5.0)
    args = ap.parse_args()

    if args.command == "apps":
        desktop = Atspi.get_desktop(0)
        return [{"name": a.get_name(), "pid": a.get_process_id()} for a in children(desktop)]
    if args.command == "listen":
        return listen(args)
    app = find_app(args)
    if args.command == "tree":
        return tree(app, min(args.depth, MAX_DEPTH))
    if not args.name:
        raise ProbeError("--name is needed")
    node = find_node(app, args.name, args.role)
    if args.command == "find":
        return describe(node)
    if args.command == "count":
        return {"count": node.get_child_count()}
    if args.command == "items":
        # Names only, one call a child: a long list is read in a fraction of find's time.
        total = node.get_child_count()
        last = total if args.count is None else min(total, args.first + args.count)
        # Each read as soon as it is had: a list keeps few row objects alive at a time.
        if args.described:  # [name cut to --chars, description] a row
            return [[(row.get_name() or "")[:args.chars], row.get_description() or ""]
                    for row in (node.get_child_at_index(i) for i in range(max(0, args.first), last))]
        return [node.get_child_at_index(i).get_name() for i in range(max(0, args.first), last)]
    if args.command == "view":
        return view_of(node)
    if args.command == "set-text":
        editable = node.get_editable_text_iface()
        if editable is None:
            raise ProbeError(f"{args.name!r} has no editable text")
        return {"ok": bool(editable.set_text_contents(args.text or ""))}
    action = node.get_action_iface()
    if action is None:
        raise ProbeError(f"{args.name!r} has no actions")
    names = [action.get_action_name(i) for i in range(action.get_n_actions())]
    wanted = [args.action] if args.action else ["Press", "press", "click", "Click", "activate"]
    for want in wanted:
        if want in names:
            return {"ok": bool(action.do_action(names.index(want))), "action": want}
    if not args.action and names:
        return {"ok": bool(action.do_action(0)), "action": names[0]}
    raise ProbeError(f"{args.name!r} has actions {names}, not {wanted}")


if __name__ == "__main__":
    try:
        result = main()
    except ProbeError as e:
        result = {"error": str(e)}
    except Exception as e:  # a dead app or bus: report, don't trace
        result = {"error": f"{type(e).__name__}: {e}"}
    json.dump(result, sys.stdout)
    sys.stdout.write("\n")
