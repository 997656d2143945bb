#!/usr/bin/env python3
"""Fails when a source file includes a platform header against the direction
of use: every header of platform/ belongs to one subsystem (its include/
folder offers it to the others, the rest stay private), and a file may
include only its own subsystem's headers and those of the subsystems below
it. Program code outside platform/ sees only platform/include.

usage: include_direction.py SOURCE_DIR
"""
import pathlib
import re
import sys

# Each subsystem and the subsystems it uses directly; what they use is
# allowed too.
USES = {
    "constants": [],
    "run_control": ["constants"],
    "memory": ["constants"],
    "devices": ["run_control"],
    "cpu": ["memory", "devices", "run_control"],
    "vga": ["memory", "devices"],
    "display": ["vga", "devices"],
    "bios": ["cpu", "vga", "display", "devices", "memory", "run_control"],
    "dos": ["bios", "cpu", "devices", "memory", "run_control"],
    "machine": ["dos", "bios", "display", "vga", "cpu", "devices", "memory", "run_control"],
    # The conformance runner tests the interpreter through its libraries.
    "tools/x86conform": ["cpu", "memory", "devices"],
}
# The public surface (platform/include): each header belongs to the
# subsystem that implements it.
PUBLIC_OWNERS = {
    "far_ptr.h": "memory",
    "port_io.h": "devices",
    "ticks.h": "constants",
    "machine_stop.h": "run_control",
    "native_code.h": "cpu",
    "dos.h": "dos",
    "machine.h": "machine",
}
PROGRAM_FOLDERS = ["host", "viewer", "example", "planar", "tools", "compiler", "image", "release"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def closure(name, seen=None):
    seen = set() if seen is None else seen
    if name in seen:
        return seen
    seen.add(name)
    for used in USES[name]:
        closure(used, seen)
    return seen


def owner_of_platform_file(path, platform):
    relative = path.relative_to(platform).parts
    if relative[0] == "include":
        return PUBLIC_OWNERS.get(path.name)
    return relative[0]


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    platform = root / "platform"
    # Header name -> (owning subsystem, where: public, offered or private).
    headers = {}
    for header in platform.rglob("*.h"):
        owner = owner_of_platform_file(header, platform)
        if owner is None:
            print(f"{header}: a public header without an owner in {__file__}")
            return 1
        if header.parent == platform / "include":
            where = "public"
        elif header.parent.name == "include":
            where = "offered"
        else:
            where = "private"
        if header.name in headers:
            print(f"{header}: a second platform header of this name")
            return 1
        headers[header.name] = (owner, where)

    faults = []
    checked = []
    for path in platform.rglob("*"):
        if path.suffix in (".h", ".cpp"):
            checked.append((path, owner_of_platform_file(path, platform)))
    for folder in PROGRAM_FOLDERS:
        for path in (root / folder).rglob("*"):
            if path.suffix in (".h", ".cpp"):
                relative = path.relative_to(root).as_posix()
                checked.append((path, "tools/x86conform" if relative.startswith("tools/x86conform/") else "program"))
    for path, owner in checked:
        allowed = closure(owner) if owner in USES else set()
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            base = name.rsplit("/", 1)[-1]
            if base not in headers:
                continue
            if "/" in name:
                faults.append(f'{path}: includes "{name}" by a path; platform headers go by name')
                continue
            header_owner, where = headers[base]
            if owner == "program":
                if where != "public":
                    faults.append(f'{path}: includes "{name}" of {header_owner}; program code sees only platform/include')
            elif header_owner == owner:
                continue
            elif header_owner not in allowed:
                faults.append(f'{path}: includes "{name}" of {header_owner}, which {owner} may not use')
            elif where == "private":
                faults.append(f'{path}: includes "{name}", private to {header_owner}')
    for fault in faults:
        print(fault)
    print(f"{len(checked)} files checked, {len(faults)} wrong-direction includes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
