#!/usr/bin/env python3
"""Splits a profile of `bench_window --repeat` into the parts of a page's build.

  perf record -F 1000 --call-graph dwarf,16384 -o page.data \
      build/release/bin/bench_window --repeat customers 100000 30
  perf script -i page.data -F ip,sym | bench/profile_split.py

Only samples inside a timed build (under open_page) count; the shop's creation and the page
left in between do not."""
import collections
import re
import sys

CONSTRUCTOR = re.compile(r"\b(\w+)::\1\b")


def part(frames):
    """frames: leaf first."""
    joined = " | ".join(frames)
    if "query_into" in joined:
        callees = joined.split("query_into")[0]
        if re.search(r"sqlite3_(step|column|prepare)", callees):
            return "read: SQLite (stepping, column calls, file reads)"
        return "read: the cell store"
    if re.search(r"append_table|RowModel::|InsertRows|rowsInserted|sectionsInserted", joined):
        return "handing the rows to the table"
    if "paintAndFlush" in joined or "drawWidget" in joined:
        return "first paint"
    if any(CONSTRUCTOR.search(f) for f in frames if "MainApp" not in f):
        return "building the widgets"
    return "showing, layout and the rest"


def main():
    parts = collections.Counter()
    total = 0
    for sample in sys.stdin.read().split("\n\n"):
        frames = [line.strip().split(" ", 1)[1] for line in sample.strip().split("\n")
                  if " " in line.strip()]
        if not any("open_page" in f for f in frames):
            continue
        total += 1
        parts[part(frames)] += 1
    print(f"{total} samples in the page's builds")
    for name, count in parts.most_common():
        print(f"{100.0 * count / total:5.1f} %  {name}")


if __name__ == "__main__":
    main()
