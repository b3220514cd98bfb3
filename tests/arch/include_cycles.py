#!/usr/bin/env python3
"""include_cycles.py ROOT DIR...: fails, naming one circle of each knot, when the modules under the
DIRs include each other in a circle. A module is a class's header and source (foo.h and foo.cpp);
foo.cpp including foo.h is no circle. Quoted includes are looked up beside the including file,
then under ROOT/app and ROOT, as the build does; anything else (Qt, the system) is not a module.
A missing DIR, or one without sources, fails too: a check that looks at nothing must not pass."""
import os
import re
import sys

SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def modules(root, dirs):
    files = []
    for d in dirs:
        if not os.path.isdir(d):
            print(f"include_cycles: no folder {d}", file=sys.stderr)
            sys.exit(2)
        found = [os.path.join(p, f) for p, _, names in os.walk(d) for f in names if SOURCE.search(f)]
        if not found:
            print(f"include_cycles: no source files under {d}", file=sys.stderr)
            sys.exit(2)
        files += found
    return sorted(set(os.path.normpath(f) for f in files))


def module_of(path, root):
    return os.path.relpath(os.path.splitext(path)[0], root)


def graph(root, files):
    known = set(files)
    bases = [os.path.join(root, "app"), root]
    edges = {}
    for f in files:
        src = module_of(f, root)
        edges.setdefault(src, set())
        with open(f, encoding="utf-8", errors="replace") as text:
            for line in text:
                m = INCLUDE.match(line)
                if not m:
                    continue
                for base in [os.path.dirname(f)] + bases:
                    target = os.path.normpath(os.path.join(base, m.group(1)))
                    if target in known:
                        dst = module_of(target, root)
                        if dst != src:
                            edges[src].add(dst)
                        break
    return edges


def knots(edges):
    """Strongly connected components of more than one module (Tarjan, without recursion)."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


def one_circle(edges, component):
    """A shortest path from the first module of the knot back to itself, inside the knot."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for child in sorted(edges[node]):
            if child == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if child in members and child not in previous:
                previous[child] = node
                queue.append(child)
    return component


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.normpath(sys.argv[1])
    files = modules(root, [os.path.normpath(d) for d in sys.argv[2:]])
    edges = graph(root, files)
    found = knots(edges)
    for component in found:
        print(f"{len(component)} modules include each other: " + " -> ".join(one_circle(edges, component)))
    print(f"include_cycles: {len(edges)} modules, {len(found)} circles")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
