#!/usr/bin/env python3
"""Prints the graph of folders that include each other's headers, and fails on a loop.

A file's folder is its top folder (core, player, world, ...), and under platform/ the
subsystem folder (platform/audio, platform/physics, ...) or platform's root. An edge A -> B
says that some file in A includes a header of B. Dependencies run one way: a loop between
folders is an error. Two exceptions, both printed:
- The game's own folders (GAME_ROOM) reach each other through the registry of singletons
  (Game, Player, DataManager, QVManager and the managers below it), so they are checked as one
  room against the others; the loops inside it are listed.
- The includes of the files in ALLOWED_UNTIL_MOVED are shown apart and not counted.

    python3 scripts/folder_graph.py [ROOT]     (ROOT: the source tree, default: this one)
"""
import os
import re
import sys
from collections import defaultdict

SOURCES = ("core", "player", "world", "data", "screens", "audio", "ads", "sdk", "autoplay", "platform", "app",
           "tools", "tests", "bench", "fuzz", "server")
# Files whose includes are shown but not counted while they wait to move; none today.
ALLOWED_UNTIL_MOVED = set()
GAME_ROOM = {"core", "player", "world", "data", "screens", "audio", "ads", "sdk"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    parts = path.split("/")
    if parts[0] == "platform":
        return "platform/" + parts[1] if len(parts) > 2 else "platform"
    return parts[0]


def scan(root):
    edges = defaultdict(set)  # folder -> folders it includes
    allowed = defaultdict(set)
    for top in SOURCES:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                src = folder_of(rel)
                for inc in INCLUDE.findall(text):
                    if "/" not in inc or inc.split("/")[0] not in SOURCES:
                        continue  # beside the file, or a library's
                    dst = folder_of(inc)
                    if dst == src:
                        continue
                    (allowed if rel in ALLOWED_UNTIL_MOVED else edges)[src].add(dst)
    return edges, allowed


def loops(edges):
    """Strongly connected components of more than one folder (Tarjan)."""
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    nodes = set(edges) | {w for ws in edges.values() for w in ws}
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sys.setrecursionlimit(10000)
    edges, allowed = scan(root)
    for src in sorted(edges):
        print(f"{src} -> {', '.join(sorted(edges[src]))}")
    for src in sorted(allowed):
        extra = sorted(allowed[src] - edges.get(src, set()))
        if extra:
            print(f"{src} -> {', '.join(extra)}   (allowed until moved: {', '.join(sorted(ALLOWED_UNTIL_MOVED))})")
    inside = {a: {b for b in bs if b in GAME_ROOM} for a, bs in edges.items() if a in GAME_ROOM}
    for comp in loops(inside):
        print(f"inside the game's room: {', '.join(comp)} include each other")
    room = lambda f: "game" if f in GAME_ROOM else f
    rooms = defaultdict(set)
    for a, bs in edges.items():
        for b in bs:
            if room(a) != room(b):
                rooms[room(a)].add(room(b))
    found = loops(rooms)
    for comp in found:
        inner = [f"{a} -> {b}" for a in comp for b in sorted(rooms.get(a, ())) if b in comp]
        print(f"loop between {', '.join(comp)}: {'; '.join(inner)}", file=sys.stderr)
    if found:
        return 1
    print("no loop between folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
