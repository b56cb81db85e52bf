#!/usr/bin/env python3
"""Finds circles in the include graph of src/, a header and its source counted as one unit.

Usage: tools/include_cycles.py [SRC]. Prints each circle found and exits 1; prints
"no include circles among N units" and exits 0 otherwise.
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
root = os.path.normpath(root)
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

edges = {}
for folder, _, files in os.walk(root):
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(folder, name)
        unit = os.path.splitext(os.path.relpath(path, root))[0]
        targets = edges.setdefault(unit, set())
        with open(path, encoding="utf-8") as f:
            for target in include.findall(f.read()):
                other = os.path.splitext(target)[0]
                if other != unit:
                    targets.add(other)

circles = []
state = {}  # unit -> 1 while on the path, 2 when done


def visit(unit, path):
    state[unit] = 1
    path.append(unit)
    for other in sorted(edges.get(unit, ())):
        if other not in edges:
            continue
        if state.get(other) == 1:
            circles.append(path[path.index(other):] + [other])
        elif other not in state:
            visit(other, path)
    path.pop()
    state[unit] = 2


for unit in sorted(edges):
    if unit not in state:
        visit(unit, [])

for circle in circles:
    print("include circle: " + " -> ".join(circle))
if circles:
    sys.exit(1)
print(f"no include circles among {len(edges)} units")
