#!/usr/bin/env python3
"""Draws src/ as rooms (its folders) and the arrows its #include lines make between them.

Each room stands on the floor above the highest room it includes from; a circle, where there is
one, is named. An arrow from a room to one on its own floor or above cannot happen without one.

    tools/include-graph.py [src-folder] [--why FROM TO]
"""
import collections
import os
import re
import sys

args = [a for a in sys.argv[1:]]
why = None
if '--why' in args:
    i = args.index('--why')
    why = tuple(args[i + 1:i + 3])
    del args[i:i + 3]
root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room(path):
    return os.path.relpath(path, root).split(os.sep)[0]


files, rooms_of = [], collections.defaultdict(set)
for folder, _, names in os.walk(root):
    for name in names:
        if name.endswith(('.h', '.cpp')):
            path = os.path.join(folder, name)
            files.append(path)
            rooms_of[name].add(room(path))

arrows = collections.defaultdict(set)
for path in files:
    here = room(path)
    with open(path, encoding='utf-8', errors='replace') as source:
        for line in source:
            match = include.match(line)
            if not match:
                continue
            name = match.group(1)
            # A header of the room itself wins over one of the same name elsewhere.
            there = rooms_of.get(os.path.basename(name), set())
            there = {here} if here in there else there
            for target in there - {here}:
                arrows[here].add((target, os.path.relpath(path, root), name))

graph = {r: {t for t, _, _ in a} for r, a in arrows.items()}
rooms = sorted(set(graph) | {t for ts in graph.values() for t in ts})
floor, visiting, circles = {}, set(), []


def floor_of(r, path):
    if r in visiting:
        circles.append(path[path.index(r):] + [r])
        return 0
    if r not in floor:
        visiting.add(r)
        floor[r] = 1 + max((floor_of(t, path + [r]) for t in graph.get(r, ())), default=-1)
        visiting.discard(r)
    return floor[r]


for r in rooms:
    floor_of(r, [])
print(f'{len(rooms)} rooms on {max(floor.values()) + 1} floors, {len(circles)} circles')
for circle in circles:
    print('  circle:', ' -> '.join(circle))
for r in sorted(rooms, key=lambda r: (floor[r], r)):
    print(f'floor {floor[r]}: {r} -> {", ".join(sorted(graph.get(r, ()))) or "(nothing)"}')
if why:
    for target, path, name in sorted(arrows.get(why[0], ())):
        if target == why[1]:
            print(f'  {path}: #include "{name}"')
