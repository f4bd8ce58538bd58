#!/usr/bin/env python3
"""Checks every `#include "..."` below src/ against the order of the program's layers.

A layer may include its own folder and the layers below it, nothing else. The order of the core's
folders is read from the table in src/core/CMakeLists.txt (the one the libraries are linked by), so
the two cannot drift apart; the other folders are placed below. Header-only reaches are what this
adds to the link check: an upward include of a header needs no library and no link would fail.

Also reported:
  - a circle of includes between files, anywhere below src/;
  - a header of the device service library's inside (its backends, its service) included from
    outside it: the program loads the library at run time and knows it only by the headers listed
    in HIDSERV_OFFERED;
  - in src/gui, an include against the order of its folders, read from the table in
    src/gui/CMakeLists.txt that links one library per folder.

Usage: check-layers.py SOURCE_DIR   (exit 0 when all is in order, 1 with one line per fault)
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

# What the device service library offers the rest of the source: its C interface, the sysfs scan
# the set-up check shares, and the virtual keyboard's wire format and default socket.
HIDSERV_OFFERED = {
    "hidserv/include/HidServ.h",
    "hidserv/include/HidServCode.h",
    "hidserv/HidrawScan.h",
    "hidserv/SimWire.h",
    "hidserv/SimSocketPath.h",
}


def cmake_layers(source, part):
    """{"core/device": {"core/lighting", ...}} from the table of layers in src/<part>/CMakeLists.txt
    (set(brindle_<part>_layers "folder:below below" ...))."""
    path = f"src/{part}/CMakeLists.txt"
    text = open(os.path.join(source, path), encoding="utf-8").read()
    table = re.search(rf"set\(brindle_{part}_layers(.*?)\)", text, re.DOTALL)
    if table is None:
        sys.exit(f"{path}: no brindle_{part}_layers table")
    layers = {}
    for entry in re.findall(r'"([^"]*)"', table.group(1)):
        folder, _, below = entry.partition(":")
        layers[f"{part}/{folder}"] = {f"{part}/{b}" for b in below.split()}
    return layers


def layer_table(source):
    """Each layer (a folder below src/) and the set of layers it may include."""
    core = cmake_layers(source, "core")
    all_core = set(core)
    layers = dict(core)
    layers["hidserv/include"] = set()
    # The library stands on the lowest core layer only (its private runtime folder).
    layers["hidserv"] = {"hidserv/include", "core/platform"}
    layers["hidserv/exports"] = {"hidserv", "hidserv/include", "core/platform"}
    # The core knows the library by its C interface; the set-up check also by its sysfs scan.
    for layer in core:
        layers[layer] = layers[layer] | {"hidserv/include"}
    layers["core/app"] |= {"hidserv"}
    above_core = all_core | {"hidserv/include", "hidserv"}
    layers["kbdsim"] = set(above_core)
    layers["ctl"] = set(above_core)
    # Every GUI folder may use the whole core and the folders below it in the GUI's table. The main
    # window runs brindlectl's command lines sent over the session bus with brindlectl's own code:
    # the commands sit below it. main.cpp (the folder gui itself) stands on everything.
    gui = cmake_layers(source, "gui")
    for layer, below in gui.items():
        layers[layer] = above_core | below
    for layer in ("gui/mainwnd", "gui/app"):
        layers[layer] |= {"ctl"}
    layers["gui/protocols"] = set()
    layers["gui"] = above_core | set(gui) | {"ctl"}
    return layers


def layer_of(path, layers):
    """The layer a file below src/ belongs to: its folder, or the nearest listed parent."""
    folder = os.path.dirname(path)
    while folder and folder not in layers:
        folder = os.path.dirname(folder)
    return folder


def resolve(source, including, name):
    """The included file's path below src/, or None when it is not one of ours."""
    src = os.path.join(source, "src")
    for candidate in (
        name,
        os.path.normpath(os.path.join(os.path.dirname(including), name)),
        os.path.join("hidserv/include", name),
    ):
        if os.path.isfile(os.path.join(src, candidate)):
            return candidate
    return None


def find_circles(graph):
    """The circles of a directed graph, each as a list of its nodes, one per strongly connected
    part with more than one node (or a node including itself)."""
    index, low, on_stack, stack, circles = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        # Iterative Tarjan: the graph of a large tree would pass Python's recursion limit.
        work = [(node, iter(sorted(graph.get(node, ()))))]
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        while work:
            current, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[current] = min(low[current], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[current])
            if low[current] == index[current]:
                part = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    part.append(member)
                    if member == current:
                        break
                if len(part) > 1 or current in graph.get(current, ()):
                    circles.append(sorted(part))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return circles


def check(source):
    layers = layer_table(source)
    faults = []
    graph = {}
    src = os.path.join(source, "src")
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            layer = layer_of(path, layers)
            if not layer:
                faults.append(f"src/{path}: its folder is in no layer")
                continue
            text = open(os.path.join(root, name), encoding="utf-8", errors="replace").read()
            for match in INCLUDE.finditer(text):
                target = resolve(source, path, match.group(1))
                line = text.count("\n", 0, match.start()) + 1
                where = f"src/{path}:{line}"
                if target is None:
                    faults.append(f"{where}: \"{match.group(1)}\" is no file below src/")
                    continue
                graph.setdefault(path, set()).add(target)
                to = layer_of(target, layers)
                if to != layer and to not in layers[layer]:
                    faults.append(f"{where}: {layer} includes {target}, from {to} above it")
                    continue
                if (to.startswith("hidserv") and not layer.startswith("hidserv")
                        and target not in HIDSERV_OFFERED):
                    faults.append(f"{where}: {target} is inside the device service library")

    for circle in find_circles(graph):
        faults.append("circle of includes: " + " , ".join("src/" + f for f in circle))
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = os.path.abspath(sys.argv[1])
    faults = check(source)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the order of layers")
        return 1
    print("every include follows the order of layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
