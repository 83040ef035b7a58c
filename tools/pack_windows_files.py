#!/usr/bin/env python3
"""Put the files of the Windows packages where they go, with the same bytes from every build.

    pack_windows_files.py zip OUTPUT.zip FILE...  the zip of the files, by their names, in order
    pack_windows_files.py copy FOLDER FILE...     copies of the files in FOLDER, for makensis,
                                                  which stores each file's modification time

Each file is dated SOURCE_DATE_EPOCH where that is set (else its own modification time), in
UTC, and gets the mode 644 (755 for a .exe): nothing of the builder's clock, time zone or umask
gets into the packages.
"""

import os
import shutil
import sys
import time
import zipfile
from pathlib import Path


def fail(message):
    sys.exit(f"pack_windows_files.py: {message}")


def source_date():
    """SOURCE_DATE_EPOCH as seconds, or None where it is not set."""
    value = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not value:
        return None
    if not value.isdigit():
        fail(f"SOURCE_DATE_EPOCH is {value!r}, not a number of seconds")
    return int(value)


def mode(path):
    return 0o755 if path.suffix.lower() == ".exe" else 0o644


def write_zip(output, files, date):
    partial = output.with_name(output.name + ".part")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in files:
            seconds = date if date is not None else int(path.stat().st_mtime)
            # A zip's dates go back no further than 1980.
            stamp = time.gmtime(max(seconds, 315532800))[:6]
            entry = zipfile.ZipInfo(path.name, date_time=stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the mode below is read
            entry.external_attr = (0o100000 | mode(path)) << 16
            archive.writestr(entry, path.read_bytes())
    partial.replace(output)


def copy_files(folder, files, date):
    folder.mkdir(parents=True, exist_ok=True)
    for path in files:
        copy = folder / path.name
        shutil.copy2(path, copy)
        copy.chmod(mode(path))
        if date is not None:
            os.utime(copy, (date, date))


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("zip", "copy"):
        fail(__doc__)
    command, target, files = sys.argv[1], Path(sys.argv[2]), [Path(f) for f in sys.argv[3:]]
    names = [path.name for path in files]
    if len(set(names)) != len(names):
        fail(f"two files of one name in {names}")
    date = source_date()
    try:
        if command == "zip":
            write_zip(target, files, date)
        else:
            copy_files(target, files, date)
    except OSError as error:
        fail(f"{command} {target}: {error}")


if __name__ == "__main__":
    main()
