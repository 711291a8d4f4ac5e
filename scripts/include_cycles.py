#!/usr/bin/env python3
"""Finds circles among the code's modules. A module is a .hpp/.cpp pair named
alike; it depends on another when either of its files includes the other's
header. Prints each circle and exits 1 if there is one."""
import os, re, sys

root = sys.argv[1] if len(sys.argv) > 1 else "."
folders = sys.argv[2:] or ["engine", "state", "ui", "services", "objects", "player",
                           "characters", "progress", "game", "app"]
inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
deps = {}
for folder in folders:
    for d, _, files in os.walk(os.path.join(root, folder)):
        for f in files:
            if not f.endswith((".hpp", ".cpp")):
                continue
            path = os.path.join(d, f)
            mod = os.path.relpath(os.path.splitext(path)[0], root)
            text = open(path, encoding="utf-8", errors="replace").read()
            out = deps.setdefault(mod, set())
            for target in inc.findall(text):
                # quoted includes are rooted at the repository or beside the file
                for base in (root, d):
                    cand = os.path.normpath(os.path.join(base, target))
                    if os.path.isfile(cand):
                        t = os.path.relpath(os.path.splitext(cand)[0], root)
                        if t != mod:
                            out.add(t)
                        break

# Tarjan's strongly connected components, iteratively.
index, low, on, stack, sccs, counter = {}, {}, set(), [], [], [0]
def strong(v):
    work = [(v, iter(sorted(deps.get(v, ()))))]
    index[v] = low[v] = counter[0]; counter[0] += 1; stack.append(v); on.add(v)
    while work:
        node, it = work[-1]
        for w in it:
            if w not in deps:
                continue
            if w not in index:
                index[w] = low[w] = counter[0]; counter[0] += 1; stack.append(w); on.add(w)
                work.append((w, iter(sorted(deps[w]))))
                break
            if w in on:
                low[node] = min(low[node], index[w])
        else:
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    w = stack.pop(); on.discard(w); comp.append(w)
                    if w == node:
                        break
                if len(comp) > 1:
                    sccs.append(sorted(comp))

for v in sorted(deps):
    if v not in index:
        strong(v)
for comp in sccs:
    print("cycles: these include each other in a circle: " + " <-> ".join(comp))
if not sccs:
    print("cycles: no include circle")
sys.exit(1 if sccs else 0)
