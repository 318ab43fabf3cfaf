#!/usr/bin/env python3
"""watch.py <events> <control folder> <watch>...: the breakdown benchmark's file-system marks.

Records, with inotify, what happens in the watched folders, one line per event:
"<ns>\t<tag>\t<path below the tag's folder>\t<FLAG|FLAG...>", where <ns> is CLOCK_MONOTONIC_RAW
in nanoseconds, the clock behind Wine's QueryPerformanceCounter, so the marks line up with
the counters that benchtime prints. Watching costs the watched processes nothing: the kernel
queues the events and this process reads them on another core.

A watch is "<tag>=<folder>" (that folder alone), "<tag>+=<folder>" (the whole tree below it,
folders made later included) or "<tag>@=<folder>" (only the opening of files: which libraries
and programs a run maps). A folder that does not exist yet is watched once it does, at the
next sync.

Control: a file "sync-<n>" made in the control folder makes the watcher look at every tree
again (watching what is new) and answer with "synced-<n>"; a file "stop" ends it.
"""
import ctypes
import os
import struct
import sys
import time

FLAGS = [("OPEN", 0x20), ("CLOSE_WRITE", 0x8), ("CLOSE_NOWRITE", 0x10), ("CREATE", 0x100), ("DELETE", 0x200),
         ("MOVED_FROM", 0x40), ("MOVED_TO", 0x80), ("DELETE_SELF", 0x400), ("ISDIR", 0x40000000)]
ALL = 0x20 | 0x8 | 0x10 | 0x100 | 0x200 | 0x40 | 0x80 | 0x400
IN_IGNORED, IN_ISDIR, IN_CREATE = 0x8000, 0x40000000, 0x100

libc = ctypes.CDLL(None, use_errno=True)


class Watcher:
    def __init__(self, out):
        self.fd = libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0:
            sys.exit(f"watch.py: inotify_init1 failed: {os.strerror(ctypes.get_errno())}")
        self.out = out
        self.wds = {}  # wd -> (tag, folder below the tag's root, recursive)
        self.watched = set()
        self.roots = []

    def add(self, tag, root, folder, mask, recursive):
        path = os.path.join(root, folder) if folder else root
        if path in self.watched or not os.path.isdir(path):
            return False
        wd = libc.inotify_add_watch(self.fd, path.encode(), mask)
        if wd < 0:
            return False
        self.wds[wd] = (tag, root, folder, mask, recursive)
        self.watched.add(path)
        return True

    def scan(self, tag, root, folder, mask, recursive, now=None):
        """Watches the tree below folder; with now, records what is already there as made."""
        self.add(tag, root, folder, mask, recursive)
        if not recursive:
            return
        path = os.path.join(root, folder) if folder else root
        try:
            entries = list(os.scandir(path))
        except OSError:
            return
        for entry in entries:
            below = os.path.join(folder, entry.name) if folder else entry.name
            if now is not None:
                kind = "CREATE|ISDIR|SCAN" if entry.is_dir(follow_symlinks=False) else "CREATE|SCAN"
                self.out.write(f"{now}\t{tag}\t{below}\t{kind}\n")
            if entry.is_dir(follow_symlinks=False):
                self.scan(tag, root, below, mask, recursive, now)

    def sync(self):
        for tag, root, mask, recursive in self.roots:
            self.scan(tag, root, "", mask, recursive)

    def handle(self, data, now, control):
        pos, answers = 0, []
        while pos < len(data):
            wd, mask, _cookie, length = struct.unpack_from("iIII", data, pos)
            name = data[pos + 16:pos + 16 + length].rstrip(b"\0").decode("utf-8", "replace")
            pos += 16 + length
            if mask & IN_IGNORED:
                watch = self.wds.pop(wd, None)
                if watch:
                    tag, root, folder = watch[0], watch[1], watch[2]
                    self.watched.discard(os.path.join(root, folder) if folder else root)
                continue
            watch = self.wds.get(wd)
            if watch is None:
                continue
            tag, root, folder, watch_mask, recursive = watch
            if tag == "\0control":
                if mask & IN_CREATE:
                    answers.append(name)
                continue
            below = os.path.join(folder, name) if name else folder
            flags = "|".join(flag for flag, bit in FLAGS if mask & bit)
            self.out.write(f"{now}\t{tag}\t{below}\t{flags}\n")
            # a new folder is watched at once; what was made in it before that is recorded as found
            if recursive and mask & IN_CREATE and mask & IN_ISDIR:
                self.scan(tag, root, below, watch_mask, recursive, now)
        return answers


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: watch.py <events> <control folder> <tag>[+|@]=<folder>...")
    events, control = sys.argv[1], sys.argv[2]
    with open(events, "w", encoding="utf-8") as out:
        watcher = Watcher(out)
        for watch in sys.argv[3:]:
            tag, root = watch.split("=", 1)
            recursive, mask = tag.endswith("+"), ALL
            if tag.endswith("@"):
                mask = 0x20
            watcher.roots.append((tag.rstrip("+@"), root, mask, recursive))
        os.makedirs(control, exist_ok=True)
        wd = libc.inotify_add_watch(watcher.fd, control.encode(), IN_CREATE)
        watcher.wds[wd] = ("\0control", control, "", IN_CREATE, False)
        watcher.sync()
        open(os.path.join(control, "ready"), "w").close()
        while True:
            data = os.read(watcher.fd, 1 << 20)
            now = time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW)
            for answer in watcher.handle(data, now, control):
                if answer == "stop":
                    out.flush()
                    return
                if answer.startswith("sync-"):
                    watcher.sync()
                    out.flush()
                    open(os.path.join(control, "synced-" + answer[5:]), "w").close()


if __name__ == "__main__":
    main()
