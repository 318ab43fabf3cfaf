#!/usr/bin/env python3
"""make_tree.py <folder> <files>: the installation of the removal benchmark.

Writes into <folder>:
  Kolvex/               100 folders four deep (4, 12, 36 and 48 on the four levels) and
                        <files> files of 256 bytes spread evenly over them
  files-first.lst       Uninstall.lst naming every file, then every folder deepest first
  folders-first.lst     the same entries with the folders first, top-down: each folder is
                        listed before everything in it
  explicit.nsi          an NSIS installer whose uninstaller deletes the same entries, one
                        Delete or RMDir line each, in the files-first order
  rmdir.nsi             the same with one RMDir /r of the installation folder
Both lists end with Uninstall.exe and Uninstall.lst, as a real list does; the caller puts
the program and the list itself into Kolvex/. Everything is made afresh; the folder must
not exist yet.
"""
import os
import sys

LEVELS = (4, 12, 36, 48)  # folders on each level: 100 in all


def folders():
    """Every folder's relative path, top-down, each parent before its children."""
    levels = [[f"a{i + 1}" for i in range(LEVELS[0])]]
    for depth, count in enumerate(LEVELS[1:], start=1):
        parents = levels[-1]
        letter = "abcd"[depth]
        level = [f"{parents[i % len(parents)]}\\{letter}{i + 1}" for i in range(count)]
        levels.append(sorted(level, key=lambda p: parents.index(p.rsplit("\\", 1)[0])))
    # depth-first pre-order, the order an installer creates them in
    children = {}
    for level in levels[1:]:
        for path in level:
            children.setdefault(path.rsplit("\\", 1)[0], []).append(path)
    order = []

    def visit(path):
        order.append(path)
        for child in children.get(path, []):
            visit(child)

    for top in levels[0]:
        visit(top)
    return order


def files_by_folder(folder_list, count):
    spread = {folder: [] for folder in folder_list}
    for i in range(count):
        folder = folder_list[i % len(folder_list)]
        spread[folder].append(f"{folder}\\file{i + 1:05d}.dat")
    return [f for folder in folder_list for f in spread[folder]]


def write_list(path, entries):
    with open(path, "wb") as out:
        out.write("".join(e + "\r\n" for e in entries).encode("ascii"))


NSIS_HEAD = """\
Unicode true
Target amd64-unicode
Name "Kolvex"
OutFile "{outfile}"
RequestExecutionLevel user
SilentInstall silent
SilentUnInstall silent
ShowUninstDetails nevershow
Section
  WriteUninstaller "$EXEDIR\\{uninstaller}"
SectionEnd
Section "Uninstall"
"""


def write_nsis(path, outfile, uninstaller, lines):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(NSIS_HEAD.format(outfile=outfile, uninstaller=uninstaller))
        out.writelines(f"  {line}\n" for line in lines)
        out.write("SectionEnd\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_tree.py <folder> <files>")
    base, count = sys.argv[1], int(sys.argv[2])
    folder_list = folders()
    assert len(folder_list) == sum(LEVELS)
    file_list = files_by_folder(folder_list, count)
    tree = os.path.join(base, "Kolvex")
    os.makedirs(tree)
    for folder in folder_list:
        os.mkdir(os.path.join(tree, *folder.split("\\")))
    content = bytes(range(256))
    for f in file_list:
        with open(os.path.join(tree, *f.split("\\")), "wb") as out:
            out.write(content)

    own = ["Uninstall.exe", "Uninstall.lst"]
    bottom_up = sorted(folder_list, key=lambda p: -p.count("\\"))
    write_list(os.path.join(base, "files-first.lst"), file_list + bottom_up + own)
    write_list(os.path.join(base, "folders-first.lst"), folder_list + file_list + own)
    explicit = [f'Delete "$INSTDIR\\{f}"' for f in file_list + own]
    explicit += [f'RMDir "$INSTDIR\\{d}"' for d in bottom_up] + ['RMDir "$INSTDIR"']
    write_nsis(os.path.join(base, "explicit.nsi"), "explicit-setup.exe", "explicit-uninstall.exe", explicit)
    write_nsis(os.path.join(base, "rmdir.nsi"), "rmdir-setup.exe", "rmdir-uninstall.exe", ['RMDir /r "$INSTDIR"'])


if __name__ == "__main__":
    main()
