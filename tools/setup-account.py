#!/usr/bin/env python3
"""setup-account.py <before.reg> <after.reg> <before.files> <after.files> <prefix>

Prints a readable account of what changed between two sandbox snapshots: registry keys and
values added, changed and removed (snapshots of tests/support's regsnap), and files, folders
and shortcuts created or removed (listings of Windows paths, one a line). Used by tools/run."""
import struct
import sys


def read_registry(path):
    keys, values = set(), {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line:
                continue
            if " > " in line:
                key, rest = line.split(" > ", 1)
                name, _, data = rest.partition(" = ")
                values[(key, name)] = data
            else:
                keys.add(line)
    return keys, values


def read_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return {line.rstrip("\r\n") for line in f if line.strip()}


def shortcut_target(unix_path):
    """The target path a shell link names (its LinkInfo's local base path), or ""."""
    try:
        with open(unix_path, "rb") as f:
            data = f.read()
        flags = struct.unpack_from("<I", data, 0x14)[0]
        offset = 0x4C
        if flags & 1:  # an item id list comes first
            offset += 2 + struct.unpack_from("<H", data, offset)[0]
        if not flags & 2:
            return ""
        header_size = struct.unpack_from("<I", data, offset + 4)[0]
        if header_size >= 0x24:
            unicode_offset = struct.unpack_from("<I", data, offset + 0x1C)[0]
            if unicode_offset:
                start = offset + unicode_offset
                end = data.index(b"\0\0", start)
                end += (end - start) % 2
                return data[start:end].decode("utf-16-le")
        base = struct.unpack_from("<I", data, offset + 0x10)[0]
        start = offset + base
        return data[start:data.index(b"\0", start)].decode("cp1252")
    except (OSError, ValueError, struct.error):
        return ""


def to_unix(prefix, windows_path):
    drive, _, rest = windows_path.partition(":\\")
    if drive.upper() != "C":
        return ""
    return prefix + "/drive_c/" + rest.replace("\\", "/")


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    before_keys, before_values = read_registry(sys.argv[1])
    after_keys, after_values = read_registry(sys.argv[2])
    before_files, after_files = read_lines(sys.argv[3]), read_lines(sys.argv[4])
    prefix = sys.argv[5]

    added_keys = after_keys - before_keys
    removed_keys = before_keys - after_keys
    changed = {}  # key -> lines
    counts = {"+": 0, "~": 0, "-": 0}
    for (key, name), data in sorted(after_values.items()):
        old = before_values.get((key, name))
        if old is None:
            changed.setdefault(key, []).append("      %s = %s" % (name, data))
            counts["+"] += 1
        elif old != data:
            changed.setdefault(key, []).append("    ~ %s = %s   (was %s)" % (name, data, old))
            counts["~"] += 1
    for (key, name), data in sorted(before_values.items()):
        if (key, name) not in after_values and key in after_keys:
            changed.setdefault(key, []).append("    - %s   (was %s)" % (name, data))
            counts["-"] += 1

    print("Registry: %d keys added, %d removed; %d values set, %d changed, %d removed"
          % (len(added_keys), len(removed_keys), counts["+"], counts["~"], counts["-"]))
    # In short: the changed keys and values by the area they lie in.
    areas = {}
    for key in added_keys | set(changed) | removed_keys:
        view = "[32] " if key.startswith("[32] ") else ""
        parts = key[len(view):].split("\\")
        depth = 3 if parts[1:2] == ["Software"] and parts[2:3] not in (["Microsoft"],) else 6
        area = view + "\\".join(parts[:depth])
        entry = areas.setdefault(area, [0, 0])
        entry[0] += 1
        entry[1] += len(changed.get(key, []))
    for area in sorted(areas):
        print("  %-75s %4d keys, %4d values" % (area, areas[area][0], areas[area][1]))
    print()
    for key in sorted(added_keys | set(changed)):
        mark = "+" if key in added_keys else "~"
        print("  %s %s" % (mark, key))
        for line in changed.get(key, []):
            print(line)
    for key in sorted(removed_keys):
        print("  - %s" % key)

    created = sorted(after_files - before_files)
    removed = sorted(before_files - after_files)
    shortcuts = [p for p in created if p.lower().endswith(".lnk")]
    print()
    print("Files: %d created (%d of them shortcuts), %d removed" % (len(created), len(shortcuts), len(removed)))
    for path in created:
        if path.lower().endswith(".lnk"):
            target = shortcut_target(to_unix(prefix, path))
            print("  + %s   shortcut to %s" % (path, target or "(target not readable)"))
        else:
            print("  + %s" % path)
    for path in removed:
        print("  - %s" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
