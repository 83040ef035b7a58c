#!/usr/bin/env python3
"""Checks that the house reads one way: each folder includes only what lies below it.

    app/                       the window and its handlers
    passages/ display/ save/   the subsystems the window composes
    runtime/                   the ports and the toolkit-free core
    runtime/posix/ qt/ win32/  the platforms, each alone with its own system's headers

Prints each include that reaches upwards or sideways, and exits with 1 if there is one.
Usage: check_layers.py [SOURCE_DIR]
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)

# What each folder may include of the project's own, by the folder of the included file.
CORE = {"runtime"}
ALLOWED = {
    "runtime": CORE,
    "runtime/posix": CORE | {"runtime/posix"},
    "runtime/qt": CORE | {"runtime/posix", "runtime/qt"},
    "runtime/win32": CORE | {"runtime/win32"},
    "passages": CORE | {"passages"},
    "display": CORE | {"display"},
    "save": CORE | {"save"},
    "app": CORE | {"passages", "display", "save", "app"},
}

# A system's own headers, and the one folder that may include them.
QT_HEADER = re.compile(r"^(Q[A-Za-z]+|Qt[A-Za-z]*/.*)$")
WINDOWS_HEADER = re.compile(
    r"^(windows|objbase|oleauto|ole2|oleacc|uiautomation.*|dwmapi|imm|shlobj|shellapi|"
    r"commctrl|winuser|wingdi|winbase)\.h$", re.IGNORECASE)


def folder_of(path):
    """The layer a file of the project belongs to, as a key of ALLOWED."""
    parts = path.parts
    if parts[0] == "runtime" and len(parts) > 2 and parts[1] in {"posix", "qt", "win32"}:
        return f"runtime/{parts[1]}"
    return parts[0]


def faults(root):
    for layer in ALLOWED:
        for path in sorted((root / layer).glob("*")):
            if path.suffix not in {".h", ".cpp", ".inc"} or not path.is_file():
                continue
            relative = path.relative_to(root)
            for bracket, name in INCLUDE.findall(path.read_text("utf-8")):
                if bracket == '"':
                    target = folder_of(Path(name))
                    if target in ALLOWED and target not in ALLOWED[layer]:
                        yield f"{relative}: includes {name}, from {target}/"
                elif QT_HEADER.match(name) and layer != "runtime/qt":
                    yield f"{relative}: includes Qt's <{name}> outside runtime/qt/"
                elif WINDOWS_HEADER.match(name) and layer != "runtime/win32":
                    yield f"{relative}: includes <{name}> outside runtime/win32/"


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    found = list(faults(root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
