#!/usr/bin/env python3
"""Checks README's rules of which folder may include which.

Every quoted #include of the sources is found as a file of the tree (beside
the file first, then on the include paths the build gives), and the folder
it lies in must be one the including folder may include. Tests, fuzz targets
and benchmarks may include anything. Exits 1 and names each violation.

    scripts/check_include_rules.py [TREE]
    scripts/check_include_rules.py --self-test
"""

import os
import re
import sys
import tempfile

SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".h", ".hpp")

# Where a quoted include is looked for after the includer's own folder.
INCLUDE_ROOTS = [
    "module",
    "module/include",
    "platform/include",
    "platform/linux/include",
    "platform/replace/include",
    "platform/fake/include",
    "host/include",
    "tools/icontool",
    ".",
]

# The folders, most specific first: (name, test on the path from the root).
INTERFACES = "platform interfaces"
STAND_INS = "platform stand-ins"
LIBRARY_SHARED = "module library's method tags and private record"
MODULE_BASE_RECORD = "module library's base record"
TOOL_COMMAND_TABLE = "icontool's options and command table"
TOOL_FOLDERS = ("text", "files", "run", "report", "images", "edit", "check", "gallery", "cli")


def folder_of(path):
    parts = path.split("/")
    name = parts[-1]
    if path.startswith("platform/include/"):
        return STAND_INS if name.startswith("linux_") or name == "system.h" else INTERFACES
    if path in ("module/library/method_tags.h", "module/library/private_record.h"):
        return LIBRARY_SHARED
    if path == "module/library/module_base.h":
        return MODULE_BASE_RECORD
    if path in ("tools/icontool/cli/options.h", "tools/icontool/cli/commands.h"):
        return TOOL_COMMAND_TABLE
    for sub in TOOL_FOLDERS:
        if path.startswith(f"tools/icontool/{sub}/"):
            return f"tools/icontool/{sub}"
    for prefix in (
        "platform/linux",
        "platform/replace",
        "platform/fake",
        "module/include",
        "module/format",
        "module/codec",
        "module/load",
        "module/save",
        "module/library",
        "host",
        "sound/common",
        "sound/player",
        "sound/remote",
        "sound/sample",
        "tools/icontool",
        "tools/example_icons",
        "tools/desktop",
    ):
        if path.startswith(prefix + "/"):
            return prefix
    return None  # tests, fuzz, bench and the rest: no rule


PLATFORM_INCLUDE = {INTERFACES, STAND_INS}
# The base record is the one header of library/ every folder of the module takes.
MODULE_BASE = {INTERFACES, "module/include", MODULE_BASE_RECORD}
LOAD_AND_SAVE = MODULE_BASE | {"module/format", "module/codec", LIBRARY_SHARED}
MODULE_ALL = LOAD_AND_SAVE | {"module/load", "module/save", "module/library", "platform/replace"}

# What every folder of icontool may take from outside it.
TOOL_OUTSIDE = PLATFORM_INCLUDE | {"platform/linux", "platform/replace", "host", "module/include", "module/format"}
TOOL_BELOW_COMMANDS = TOOL_OUTSIDE | {"tools/icontool/text", "tools/icontool/files", "tools/icontool/run"}
# A command folder: the floors below it and the command table it is run from.
TOOL_COMMAND = TOOL_BELOW_COMMANDS | {TOOL_COMMAND_TABLE}

# What each folder may include besides itself.
MAY_INCLUDE = {
    INTERFACES: PLATFORM_INCLUDE,
    STAND_INS: PLATFORM_INCLUDE,
    "platform/linux": PLATFORM_INCLUDE,
    "platform/replace": {INTERFACES},
    "platform/fake": PLATFORM_INCLUDE | {"platform/linux", "platform/replace", "host", "module/include"},
    "host": PLATFORM_INCLUDE | {"platform/linux", "module/include"},
    "module/include": {INTERFACES},
    "module/format": MODULE_BASE,
    "module/codec": MODULE_BASE | {"module/format"},
    "module/load": LOAD_AND_SAVE,
    "module/save": LOAD_AND_SAVE | {"platform/replace"},
    LIBRARY_SHARED: MODULE_ALL,
    MODULE_BASE_RECORD: {INTERFACES, "module/include"},
    "module/library": MODULE_ALL,
    "sound/common": {INTERFACES},
    "sound/player": {INTERFACES, "sound/common"},
    "sound/remote": {INTERFACES, "sound/common"},
    "sound/sample": {INTERFACES},
    "tools/icontool": TOOL_OUTSIDE,
    # icontool's floors, lowest first: words and bytes out; files; how a
    # command runs (the session, batches, failures); the commands; the
    # command line on top, which alone sees every command.
    "tools/icontool/text": TOOL_OUTSIDE,
    "tools/icontool/files": TOOL_OUTSIDE | {"tools/icontool/text"},
    "tools/icontool/run": TOOL_OUTSIDE | {"tools/icontool/text", "tools/icontool/files"},
    TOOL_COMMAND_TABLE: TOOL_BELOW_COMMANDS | {"tools/icontool/edit"},
    "tools/icontool/report": TOOL_COMMAND,
    "tools/icontool/images": TOOL_COMMAND,
    "tools/icontool/edit": TOOL_COMMAND,
    "tools/icontool/check": TOOL_COMMAND | {"tools/icontool/report"},
    "tools/icontool/gallery": TOOL_COMMAND
    | {"tools/icontool/report", "tools/icontool/check", "tools/icontool/images"},
    "tools/icontool/cli": TOOL_OUTSIDE
    | {f"tools/icontool/{sub}" for sub in TOOL_FOLDERS}
    | {TOOL_COMMAND_TABLE},
    "tools/example_icons": PLATFORM_INCLUDE | {"host", "module/include"},
    # The desktop files' generator takes the format's facts and nothing else.
    "tools/desktop": {INTERFACES, "module/include", "module/format"},
}

# A program's main.cpp picks the stand-ins.
MAIN_MAY_ALSO = {
    "sound/player": {STAND_INS, "platform/linux"},
    "sound/remote": {STAND_INS, "platform/linux"},
}

# System headers a folder must not take: the format knows bytes, not the PNG library.
FORBIDDEN_SYSTEM = {"module/format": {"png.h", "spng.h"}}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def resolve(root, includer, name):
    here = os.path.dirname(includer)
    for base in [here] + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def sources(root):
    for top in ("module", "platform", "host", "sound", "tools"):
        for directory, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def violations(root):
    found = []
    for path in sorted(sources(root)):
        folder = folder_of(path)
        if folder is None:
            continue
        allowed = MAY_INCLUDE.get(folder, set()) | {folder}
        if os.path.basename(path) == "main.cpp":
            allowed = allowed | MAIN_MAY_ALSO.get(folder, set())
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, name = match.groups()
                if quote == "<":
                    if name in FORBIDDEN_SYSTEM.get(folder, set()):
                        found.append(f"{path}:{number}: {folder} may not include <{name}>")
                    continue
                target = resolve(root, path, name)
                if target is None:
                    continue
                target_folder = folder_of(target)
                if target_folder is not None and target_folder not in allowed:
                    found.append(f"{path}:{number}: {folder} may not include {target} ({target_folder})")
    return found


def self_test():
    """A small tree with one file per case: the rules find exactly the planted faults."""
    cases = [
        # (file, its text, the violation expected, or None)
        ("module/format/fine.cpp", '#include "format/other.h"\n#include "tessel/tessel.h"\n', None),
        ("module/format/base.cpp", '#include "library/module_base.h"\n', None),
        ("module/library/module_base.h", '#include "platform/exec.h"\n', None),
        ("tools/icontool/base.cpp", '#include "library/module_base.h"\n', MODULE_BASE_RECORD),
        ("module/format/other.h", '#include "platform/dos.h"\n', None),
        ("module/format/codec.cpp", '#include "codec/context.h"\n', "module/codec"),
        ("module/format/library.cpp", "#include <png.h>\n", "<png.h>"),
        ("module/codec/context.h", '#include "format/other.h"\n', None),
        ("module/load/save.cpp", '#include "save/writer.h"\n', "module/save"),
        ("module/load/tags.cpp", '#include "library/method_tags.h"\n', None),
        ("module/load/lifecycle.cpp", '#include "library/lifecycle.h"\n', "module/library"),
        ("module/save/writer.h", '#include "platform/file_replace.h"\n', None),
        ("module/save/stand_in.cpp", '#include "platform/linux_dos.h"\n', STAND_INS),
        ("module/library/method_tags.h", '#include "load/decoders.h"\n', None),
        ("module/library/lifecycle.h", "", None),
        ("module/load/decoders.h", "", None),
        ("module/include/tessel/tessel.h", '#include "platform/exec.h"\n', None),
        ("tools/icontool/fine.cpp", '#include "format/other.h"\n#include "iconhost/icon_host.h"\n', None),
        ("tools/icontool/deep.cpp", '#include "load/decoders.h"\n', "module/load"),
        ("tools/icontool/text/words.h", '#include "format/other.h"\n', None),
        ("tools/icontool/text/up.cpp", '#include "files/writer.h"\n', "tools/icontool/files"),
        ("tools/icontool/files/writer.h", '#include "text/words.h"\n', None),
        ("tools/icontool/run/batch.h", '#include "files/writer.h"\n#include "text/words.h"\n', None),
        ("tools/icontool/report/info.cpp", '#include "cli/options.h"\n#include "run/batch.h"\n', None),
        ("tools/icontool/report/table.cpp", '#include "cli/main_table.h"\n', "tools/icontool/cli"),
        ("tools/icontool/edit/side.cpp", '#include "report/info.h"\n', "tools/icontool/report"),
        ("tools/icontool/report/info.h", "", None),
        ("tools/icontool/gallery/page.cpp", '#include "report/info.h"\n', None),
        ("tools/icontool/cli/options.h", '#include "edit/edits.h"\n', None),
        ("tools/icontool/cli/main_table.h", "", None),
        ("tools/icontool/edit/edits.h", "", None),
        ("tools/icontool/cli/main.cpp", '#include "gallery/page.h"\n#include "edit/edits.h"\n', None),
        ("tools/icontool/gallery/page.h", "", None),
        ("sound/player/main.cpp", '#include "platform/linux_exec.h"\n', None),
        ("sound/player/player.cpp", '#include "platform/linux_exec.h"\n', STAND_INS),
        ("sound/player/remote.cpp", '#include "sound/remote/remote.h"\n', "sound/remote"),
        ("sound/remote/remote.h", "", None),
        ("platform/replace/replace.cpp", '#include "platform/fake_dos.h"\n', "platform/fake"),
        ("platform/include/platform/dos.h", "", None),
        ("platform/include/platform/exec.h", "", None),
        ("platform/include/platform/linux_exec.h", "", None),
        ("platform/include/platform/linux_dos.h", "", None),
        ("platform/replace/include/platform/file_replace.h", "", None),
        ("platform/fake/include/platform/fake_dos.h", '#include "iconhost/icon_host.h"\n', None),
        ("host/include/iconhost/icon_host.h", '#include "tessel/tessel.h"\n', None),
        ("tests/anything.cpp", '#include "load/decoders.h"\n', None),
    ]
    with tempfile.TemporaryDirectory() as root:
        for path, text, _ in cases:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        found = violations(root)
    failures = []
    for path, _, expected in cases:
        said = [line for line in found if line.startswith(path + ":")]
        if expected is None and said:
            failures.append(f"{path}: no violation expected, found {said}")
        elif expected is not None and not (len(said) == 1 and expected in said[0]):
            failures.append(f"{path}: one violation naming {expected} expected, found {said}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) > 2:
        print(__doc__.strip())
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} includes break README's layout rules")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
