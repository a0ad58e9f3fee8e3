#!/usr/bin/env python3
"""Fails (listing them) on any function over 100 lines or source file over 700 lines under
src/ and apps/. Function extents come from universal-ctags (its end: field)."""
import os
import subprocess
import sys

MAX_FUNCTION = 100
MAX_FILE = 700
ROOTS = ("src", "apps")
ENDINGS = (".cpp", ".h", ".cc", ".hpp")


def sources(top):
    for root in ROOTS:
        for folder, _, names in os.walk(os.path.join(top, root)):
            for name in sorted(names):
                if name.endswith(ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), top)


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else "."
    files = list(sources(top))
    faults = []
    for path in files:
        with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
            count = sum(1 for _ in f)
        if count > MAX_FILE:
            faults.append(f"{path}: {count} lines (at most {MAX_FILE})")
    tags = subprocess.run(
        ["ctags", "--languages=C++", "--language-force=C++", "--kinds-C++=f", "--fields=+ne",
         "-o", "-"] + files,
        cwd=top, capture_output=True, text=True, check=True).stdout
    for line in tags.splitlines():
        parts = line.split("\t")
        fields = dict(p.split(":", 1) for p in parts[3:] if ":" in p)
        if "line" not in fields or "end" not in fields:
            continue
        length = int(fields["end"]) - int(fields["line"]) + 1
        if length > MAX_FUNCTION:
            scope = fields.get("class", fields.get("struct", ""))
            name = f"{scope}::{parts[0]}" if scope else parts[0]
            faults.append(f"{parts[1]}:{fields['line']}: {name} is {length} lines (at most {MAX_FUNCTION})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-sizes: {len(faults)} over the limits", file=sys.stderr)
        return 1
    print(f"check-sizes: {len(files)} files, none over the limits")
    return 0


if __name__ == "__main__":
    sys.exit(main())
