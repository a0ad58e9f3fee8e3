#!/usr/bin/env python3
"""Checks that every #include "..." under src/ and apps/ points down the layer order:

    common <- platform interface <- imaging <- project, display <- actors, sound, effects
           <- shell <- apps

The platform interface is src/platform/platform.h, src/platform/portable/ and any other plain
file directly in src/platform/. The back ends (src/platform/headless, sdl, win32) may be
included only from their own folder, src/shell, apps/ and (win32 only) src/display/ddraw; a
back end itself sits at the platform interface's level. Folders on one level do not include
each other unless PEERS allows it. tests/ may include anything and is not checked.

usage: tools/check_layers.py [ROOT]   (exit status 1 and one line per offending include)
"""
import os
import re
import sys

# Level of each area; an include may point to the same area or a lower level.
LEVELS = {
    "common": 0,
    "platform": 1,
    "imaging": 2,
    "project": 3,
    "display": 3,
    "actors": 4,
    "sound": 4,
    "effects": 4,
    "shell": 5,
    "apps": 6,
}
BACKENDS = ("headless", "sdl", "win32")
# Areas on one level that may include each other: (from, to). Movers start sound effects.
PEERS = {("actors", "sound")}
# Who may include a back end, besides the back end itself.
BACKEND_USERS = {
    "headless": ("shell", "apps"),
    "sdl": ("shell", "apps"),
    "win32": ("shell", "apps", "display/ddraw"),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_EXTENSIONS = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")


def area_of(path):
    """(area, back end or None, sub-area) of a path relative to the root; None outside src/ and apps/."""
    parts = path.split("/")
    if parts[0] == "apps":
        return ("apps", None, "apps")
    if parts[0] != "src" or len(parts) < 3:
        return None
    area = parts[1]
    if area == "platform" and len(parts) > 3 and parts[2] in BACKENDS:
        return ("platform", parts[2], "platform/" + parts[2])
    sub = area + "/" + parts[2] if len(parts) > 3 else area
    return (area, None, sub)


def resolve(root, including, name):
    """The included file relative to root, as the build's include paths find it."""
    for base in (os.path.dirname(including), "src", ""):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def problem(source, target, name):
    """Why an include from source to target breaks the layers, or None."""
    s_area, s_backend, s_sub = source
    t_area, t_backend, _ = target
    if t_backend:
        if s_backend == t_backend:
            return None
        users = BACKEND_USERS[t_backend]
        if s_area in users or s_sub in users:
            return None
        return "the %s back end is included only from %s" % (t_backend, ", ".join(users))
    if s_area == t_area:
        return None
    if s_area not in LEVELS or t_area not in LEVELS:
        return "%s is in no layer" % (s_area if s_area not in LEVELS else t_area)
    if LEVELS[t_area] < LEVELS[s_area]:
        return None
    if LEVELS[t_area] == LEVELS[s_area]:
        if (s_area, t_area) in PEERS:
            return None
        return "%s and %s are peers on one level and do not include each other" % (s_area, t_area)
    return "points up: %s sits below %s" % (s_sub if s_backend else s_area, t_area)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    offences = []
    for top in ("src", "apps"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_EXTENSIONS):
                    continue
                path = os.path.relpath(os.path.join(folder, file), root).replace(os.sep, "/")
                source = area_of(path)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        resolved = resolve(root, path, m.group(1))
                        if resolved is None:
                            continue  # generated in the build tree, or a system header in quotes
                        if resolved.startswith("tests/"):
                            offences.append((path, number, m.group(1), "tests/ is included by no product code"))
                            continue
                        target = area_of(resolved)
                        if target is None:
                            continue
                        why = problem(source, target, m.group(1))
                        if why:
                            offences.append((path, number, m.group(1), why))
    for path, number, name, why in offences:
        print('%s:%d: #include "%s": %s' % (path, number, name, why))
    if offences:
        print("check-layers: %d include(s) against the layer order "
              "(common <- platform <- imaging <- project, display <- actors, sound, effects <- shell <- apps)"
              % len(offences))
        return 1
    print("check-layers: every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
