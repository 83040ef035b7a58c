#!/usr/bin/env python3
"""Write THIRD-PARTY-NOTICES.txt for the static orvanel.exe, from its link map.

The linker's map names every object it took from GCC's runtime libraries and from mingw-w64.
Each is listed, and the licences that cover them are copied from the Debian packages that
installed them (/usr/share/doc/PACKAGE/copyright, and the common licence files that names):

  - mingw-w64's copyright file is machine-readable. Its objects carry the path of their source
    file in their debug information (./mingw-w64-crt/crt/crtexe.c), which picks the paragraph,
    and so the copyright holders and the licence, that covers each one. Objects with no source
    (the import stubs of the system DLLs) fall under the file's default paragraph.
  - GCC's is free-form: its general notice, the list of runtime libraries under the GCC Runtime
    Library Exception, the exception itself and the GPL version 3 it refers to.

    make_third_party_notices.py --map orvanel.map --objdump OBJDUMP --ar AR --version 1.0.0 \\
        --output THIRD-PARTY-NOTICES.txt

The output has CR LF line ends, for Notepad. Anything the script cannot find, or cannot place,
stops it with an error rather than leave a notice out.
"""

import argparse
import fnmatch
import os
import re
import subprocess
import sys
import tempfile
import textwrap
from pathlib import Path

GCC_LICENCE = Path("/usr/share/common-licenses/GPL-3")


def fail(message):
    sys.exit(f"make_third_party_notices.py: {message}")


# --- The link map ----------------------------------------------------------------------------

def linked_pieces(map_text):
    """{library or object path: [member, ...]} of what the linker took from the system: archive
    members from the map's list of them, whole objects from its LOAD lines."""
    pieces = {}
    head = map_text.split("\nDiscarded input sections", 1)[0]
    for archive, member in re.findall(r"^(/[^\s(]+\.a)\(([^)]+)\)$", head, re.M):
        members = pieces.setdefault(os.path.normpath(archive), [])
        if member not in members:
            members.append(member)
    for obj in re.findall(r"^LOAD (/\S+\.o)$", map_text, re.M):
        pieces.setdefault(os.path.normpath(obj), [])
    if not pieces:
        fail("the map lists nothing from the system's libraries; is it a link map?")
    return pieces


def owning_packages(paths):
    """{path: Debian package that installed it}."""
    done = subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True)
    owners = {}
    for line in done.stdout.splitlines():
        package, path = line.split(": ", 1)
        owners[path] = package.split(":")[0].split(", ")[0]
    missing = [path for path in paths if path not in owners]
    if missing:
        fail(f"no Debian package owns {', '.join(missing)}")
    return owners


def source_file(objdump, ar, archive, member, scratch):
    """The source path a mingw-w64 object was compiled from, from its debug information, or
    None when it has none."""
    if member:
        target = scratch / "member.o"
        with target.open("wb") as out:
            subprocess.run([ar, "p", archive, member], stdout=out, check=True)
    else:
        target = archive
    info = subprocess.run([objdump, "--dwarf=info", "--dwarf-depth=1", target],
                          capture_output=True, text=True, check=True).stdout
    match = re.search(r"DW_TAG_compile_unit.*?DW_AT_name\s*:(?: \([^)]*\):)? (\S+)", info, re.S)
    return os.path.normpath(match[1]) if match else None


# --- Debian copyright files ------------------------------------------------------------------

def dep5_paragraphs(text):
    """The paragraphs of a machine-readable copyright file, each {field: value}; a value's
    continuation lines are kept with their leading space."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def dep5_body(value):
    """A field's continuation lines as plain text: the leading space off, "." for an empty
    line."""
    lines = value.split("\n")[1:]
    return "\n".join("" if line.strip() == "." else line[1:] for line in lines)


def covering_paragraph(files_paragraphs, path):
    """The paragraph that covers a source path: the last one whose pattern matches."""
    found = None
    for paragraph in files_paragraphs:
        if any(fnmatch.fnmatchcase(path, pattern) for pattern in paragraph["Files"].split()):
            found = paragraph
    return found


def mingw_licences(copyright_text, sources):
    """[(heading, text)]: for each licence that covers one of the sources, who holds the
    copyright in them and the licence's text."""
    paragraphs = dep5_paragraphs(copyright_text)
    files = [p for p in paragraphs if "Files" in p]
    standalone = {p["License"].split("\n")[0]: dep5_body(p["License"])
                  for p in paragraphs if "License" in p and "Files" not in p}
    by_licence = {}
    for source in sources:
        paragraph = covering_paragraph(files, source or "")
        if paragraph is None:
            fail(f"no paragraph of mingw-w64's copyright file covers {source}")
        name = paragraph["License"].split("\n")[0]
        holders, text = by_licence.setdefault(name, ([], dep5_body(paragraph["License"])))
        for holder in paragraph["Copyright"].split("\n"):
            if holder.strip() and holder.strip() not in holders:
                holders.append(holder.strip())
    result = []
    for name, (holders, text) in by_licence.items():
        text = text or standalone.get(name)
        if not text:
            fail(f"mingw-w64's copyright file names the licence {name} but gives no text")
        result.append((name, "Copyright: " + "\n           ".join(holders) + "\n\n" + text))
    return result


def between(text, start, end, what):
    """The lines from the one that starts with start up to and including the one that holds
    end."""
    match = re.search(rf"^{re.escape(start)}.*?{re.escape(end)}[^\n]*", text, re.S | re.M)
    if not match:
        fail(f"GCC's copyright file no longer has {what}")
    return match[0]


def gcc_licences(copyright_text):
    notice = between(copyright_text, "GCC is Copyright", "- libvtv",
                     "its copyright notice and list of runtime libraries")
    exception = between(copyright_text, "GCC RUNTIME LIBRARY EXCEPTION",
                        "requirements of the license of GCC.", "the Runtime Library Exception")
    if not GCC_LICENCE.is_file():
        fail(f"{GCC_LICENCE} is missing (Debian's base-files installs it)")
    return [("GCC's runtime libraries", notice), ("GCC Runtime Library Exception", exception),
            ("GNU General Public License, version 3", GCC_LICENCE.read_text())]


# --- The notices -----------------------------------------------------------------------------

def heading(text, underline):
    return f"{text}\n{underline * len(text)}\n"


def listing(members):
    return textwrap.fill(", ".join(members), width=76, initial_indent="    ",
                         subsequent_indent="    ", break_on_hyphens=False) + "\n"


def notices(map_text, objdump, ar, version):
    pieces = linked_pieces(map_text)
    owners = owning_packages(list(pieces))
    projects = {"gcc": {}, "mingw-w64": {}}
    for path, members in pieces.items():
        package = owners[path]
        if package.startswith(("gcc-mingw-w64", "g++-mingw-w64")):
            projects["gcc"].setdefault(package, {})[path] = members
        elif package.startswith("mingw-w64"):
            projects["mingw-w64"].setdefault(package, {})[path] = members
        else:
            fail(f"{path} comes from {package}, which this script does not know the licence of")
    if not projects["gcc"] or not projects["mingw-w64"]:
        fail("the map shows no GCC runtime or no mingw-w64 code; is it the static .exe's?")

    out = [heading(f"Orvanel {version} for Windows: third-party notices", "="), "\n",
           textwrap.fill(
               "orvanel.exe is one program, linked statically. Orvanel's own code is under the "
               "MIT licence in LICENSE.txt. The linker also put into it the parts of GCC's "
               "runtime libraries and of mingw-w64 listed here, as its map of this build names "
               "them. Their notices and licences follow, as the Debian packages they were "
               "built from give them.", width=76), "\n\n"]

    sources = []
    with tempfile.TemporaryDirectory() as scratch:
        for project, title in (("gcc", "From GCC's runtime libraries"),
                               ("mingw-w64", "From mingw-w64")):
            out += ["\n", heading(title, "-"), "\n"]
            for package, paths in sorted(projects[project].items()):
                for path, members in sorted(paths.items()):
                    out.append(f"  {os.path.basename(path)} (Debian package {package})")
                    if project == "gcc":
                        out.append(":\n" + listing(members) if members else "\n")
                        continue
                    # mingw-w64's objects by the source they were made from; the import stubs
                    # of a system DLL have none and are only counted.
                    found = [source_file(objdump, ar, path, member, Path(scratch))
                             for member in members or [None]]
                    sources += found
                    made = [source for source in found if source]
                    if not members:  # a whole object
                        out.append(f", made from {made[0]}\n" if made else "\n")
                        continue
                    out.append(", made from:\n" + listing(made) if made else ":\n")
                    if stubs := len(found) - len(made):
                        out.append(f"    {stubs} import stubs of the system DLL\n")

    licences = []
    for package in sorted(projects["gcc"]):
        text = Path(f"/usr/share/doc/{package}/copyright").read_text()
        licences += [(name, body) for name, body in gcc_licences(text)
                     if (name, body) not in licences]
    mingw_packages = sorted(projects["mingw-w64"])
    for package in mingw_packages:
        text = Path(f"/usr/share/doc/{package}/copyright").read_text()
        licences += [(f"mingw-w64: {name}", body) for name, body in mingw_licences(text, sources)
                     if (f"mingw-w64: {name}", body) not in licences]

    for name, body in licences:
        out += ["\n\n", heading(name, "-"), "\n", body.strip("\n"), "\n"]
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--map", required=True, type=Path)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--ar", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", required=True, type=Path)
    args = parser.parse_args()
    text = notices(args.map.read_text(), args.objdump, args.ar, args.version)
    args.output.write_text(text, encoding="utf-8", newline="\r\n")


if __name__ == "__main__":
    main()
