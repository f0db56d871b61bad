#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# kelvaro-sort -o beside GNU `sort -o` where another user may write: a link
# flipped at a new name in a sticky folder, a file or FIFO planted at the
# name, savers of one file at the same time, a folder that takes no new
# file, a planted cache folder. Prints one row per case, "case | Kelvaro |
# sort -o". Needs root (throw-away uids 61001 and 61002 act as the saver and
# the other user); fs.protected_symlinks, _regular and _fifos are 1 for the
# run, as on a stock Debian, and put back afterwards.
# KELVARO_BENCH_SAVES sets the number of saves in the race (300).
set -euo pipefail
: "${KELVARO_BUILD:?run through bench/run}"
tool=$KELVARO_BUILD/kelvaro-sort
[ -x "$tool" ] || { echo "shared-folder.sh: $tool is missing"; exit 1; }
if [ "$(id -u)" != 0 ]; then
  echo "shared-folder.sh: skipped, needs root to act as two users"
  exit 0
fi
names=(protected_symlinks protected_regular protected_fifos)
old=()
for n in "${names[@]}"; do old+=("$(cat /proc/sys/fs/$n)"); done
work=$(mktemp -d)
chmod 0755 "$work"
restore() {
  for i in "${!names[@]}"; do echo "${old[$i]}" >"/proc/sys/fs/${names[$i]}"; done
  rm -rf "$work"
}
trap restore EXIT
for n in "${names[@]}"; do echo 1 >"/proc/sys/fs/$n"; done

LC_ALL=${LC_ALL:-de_DE.UTF-8} python3 - "$tool" "$work" "${KELVARO_BENCH_SAVES:-300}" <<'PY'
import ctypes, os, pwd, signal, stat, subprocess, sys, time

tool, work, saves = sys.argv[1], sys.argv[2], int(sys.argv[3])
SAVER, OTHER = 61001, 61002
libc = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNS, MS_REC, MS_PRIVATE, MS_BIND, MS_REMOUNT, MS_RDONLY, MNT_DETACH = 0x20000, 16384, 1 << 18, 4096, 32, 1, 2
programs = {"Kelvaro": [tool], "sort -o": ["sort"]}

def become(uid):
    os.setgroups([])
    os.setgid(uid)
    os.setuid(uid)

def folder(path, uid, mode):
    os.makedirs(path, exist_ok=True)
    os.lchown(path, uid, uid)
    os.chmod(path, mode)
    return path

def plant(path, data, uid, mode):
    with open(path, "wb") as f:
        f.write(data)
    os.lchown(path, uid, uid)
    os.chmod(path, mode)

def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None

def save(program, output, source, uid=SAVER, env=None, timeout=30):
    """Exit status (None when it hung) and standard error's first line."""
    try:
        run = subprocess.run(programs[program] + ["-o", output, source], env=env, capture_output=True, timeout=timeout,
                             preexec_fn=(lambda: become(uid)) if uid else None)
    except subprocess.TimeoutExpired:
        return None, "hung"
    return run.returncode, run.stderr.decode(errors="replace").strip().split("\n")[0]

def private_mounts():
    if libc.unshare(CLONE_NEWNS) != 0 or libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        raise OSError(ctypes.get_errno(), "no private mounts")

def in_child(work_fn):
    """Runs work_fn in a forked child (for mounts of its own); gives what it printed."""
    r, w = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(r)
        try:
            out = work_fn()
        except Exception as e:  # the row says what went wrong
            out = "failed: %s" % e
        os.write(w, out.encode())
        os._exit(0)
    os.close(w)
    out = b""
    while chunk := os.read(r, 65536):
        out += chunk
    os.waitpid(child, 0)
    return out.decode()

source = os.path.join(work, "input.txt")
plant(source, b"neu\r\n", 0, 0o644)
row_number = 0

def row_folder():
    global row_number
    row_number += 1
    return folder(os.path.join(work, "row%d" % row_number), 0, 0o755)

def race(program, no_proc):
    base = row_folder()
    shared = folder(base + "/shared", 0, 0o1777)
    name = shared + "/list.txt"
    folder(base + "/mine", SAVER, 0o755)
    own = base + "/mine/own.txt"
    plant(own, b"eigen\r\n", SAVER, 0o644)
    missing = folder(base + "/theirs", OTHER, 0o777) + "/missing.txt"
    targets = [own] if no_proc else [own, missing]
    flipper = os.fork()
    if flipper == 0:
        become(OTHER)
        flip = shared + "/flip"
        i = 0
        while True:
            for step in (lambda: os.symlink(targets[i % len(targets)], flip), lambda: os.rename(flip, name),
                         lambda: os.unlink(name)):
                try:
                    step()
                except OSError:
                    pass
            i += 1

    def loop():
        if no_proc:
            private_mounts()
            if libc.umount2(b"/proc", MNT_DETACH) != 0:
                return "/proc cannot be unmounted"
        outside = replaced = saved = refused = 0
        own_inode = os.stat(own).st_ino
        for _ in range(saves):
            code, _err = save(program, name, source)
            try:
                st = os.lstat(name)
            except FileNotFoundError:
                st = None
            if code == 0 and st and stat.S_ISREG(st.st_mode) and st.st_uid == SAVER:
                saved += 1
            elif code != 0:
                refused += 1
            if st and stat.S_ISREG(st.st_mode) and st.st_uid == SAVER:
                os.unlink(name)
            if os.path.exists(missing):
                outside += 1
                os.unlink(missing)
            if os.stat(own).st_ino != own_inode or read(own) != b"eigen\r\n":
                replaced += 1
                plant(own, b"eigen\r\n", SAVER, 0o644)
                own_inode = os.stat(own).st_ino
        what = "own file replaced %d" % replaced if no_proc else "to a link's target %d" % (outside + replaced)
        return "%s of %d (saved %d, refused %d)" % (what, saves, saved, refused)

    try:
        return in_child(loop)
    finally:
        os.kill(flipper, signal.SIGKILL)
        os.waitpid(flipper, 0)

def planted(program, fifo):
    shared = folder(row_folder() + "/shared", 0, 0o1777)
    name = shared + "/list.txt"
    if fifo:
        os.mkfifo(name, 0o666)
        os.lchown(name, OTHER, OTHER)
        os.chmod(name, 0o666)
        reader = os.open(name, os.O_RDONLY | os.O_NONBLOCK)
    else:
        plant(name, b"", OTHER, 0o666)
    code, err = save(program, name, source, timeout=10)
    if fifo:
        got = b""
        try:
            while chunk := os.read(reader, 65536):
                got += chunk
        except BlockingIOError:
            pass
        os.close(reader)
        taken = len(got)
    else:
        taken = len(read(name) or b"")
    if taken:
        return "written; the other user reads %d bytes" % taken
    return "refused (%s)" % err.split(": ")[-1] if code != 0 else "exit 0, nothing written"

def versions(count, lines):
    base = row_folder()
    sources = []
    for i in range(count):
        path = "%s/version-%d.txt" % (base, i)
        plant(path, b"".join(b"w%d-%07d\r\n" % (i, k) for k in range(lines * (i + 1))), 0, 0o644)
        sources.append(path)
    return base, sources

def at_once(program, count, rounds, each, lines, hard_link):
    base, sources = versions(count, lines)
    made = set()
    for s in sources:
        out = subprocess.run(programs[program] + [s], capture_output=True, check=True).stdout
        made.add(out)
    target = base + "/list.txt"
    failed = mixed = warned = 0
    for _ in range(rounds):
        plant(target, b"alt\r\n", 0, 0o644)
        if hard_link and not os.path.exists(base + "/other-name.txt"):
            os.link(target, base + "/other-name.txt")
        script = "for i in $(seq %d); do %s -o %s \"$1\" || echo failed; done" % (each, " ".join(programs[program]), target)
        runs = [subprocess.Popen(["sh", "-c", script, "sh", s], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for s in sources]
        for r in runs:
            out, err = r.communicate()
            failed += out.decode().count("failed")
            warned += err.decode(errors="replace").count(": warning: ")
        if read(target) not in made:
            mixed += 1
    warnings = ", %d warnings" % warned if warned else ""
    if hard_link:
        return "none of the saved lists %d of %d rounds (%d failed%s)" % (mixed, rounds, failed, warnings)
    return "%d of %d failed%s, the end none of the lists: %s" % (failed, count * each, warnings, "yes" if mixed else "no")

def no_home(program, home):
    base = row_folder()
    closed = folder(base + "/closed", SAVER, 0o755)
    plant(closed + "/list.txt", b"alt\r\n", SAVER, 0o644)
    os.chmod(closed, 0o555)
    if home == "root":
        home = folder(base + "/root-home", 0, 0o755)
    env = {k: v for k, v in os.environ.items() if k != "XDG_CACHE_HOME"}
    env["HOME"] = home
    code, err = save(program, closed + "/list.txt", source, env=env)
    return "saved" if code == 0 and read(closed + "/list.txt") == b"neu\r\n" else err

def planted_cache(program):
    base = row_folder()
    theirs = folder(base + "/theirs", OTHER, 0o777)
    cache = folder(base + "/their-cache", OTHER, 0o755)
    os.symlink(theirs, cache + "/kelvaro")
    os.lchown(cache + "/kelvaro", OTHER, OTHER)
    home = folder(base + "/home", SAVER, 0o755)
    closed = folder(base + "/closed", SAVER, 0o755)
    plant(closed + "/list.txt", b"alt\r\n", SAVER, 0o644)
    os.chmod(closed, 0o555)
    before = os.stat(theirs).st_mtime_ns
    env = dict(os.environ, XDG_CACHE_HOME=cache, HOME=home)
    code, err = save(program, closed + "/list.txt", source, env=env)
    seen = "followed (the other user's folder changed)" if os.stat(theirs).st_mtime_ns != before else "not followed"
    return "%s, %s" % ("saved" if code == 0 else err, seen)

def root_other_home(program):
    base = row_folder()
    theirs = folder(base + "/their-home", OTHER, 0o755)
    passwd_home = folder(base + "/root-passwd-home", 0, 0o700)
    closed = folder(base + "/closed", 0, 0o755)
    target = closed + "/list.txt"
    plant(target, b"alt\r\n", 0, 0o644)

    def run():
        # The file alone stays writable, in a folder that takes no new file;
        # root's passwd home is one of the bench's.
        private_mounts()
        for source_path, at, flags in ((closed, closed, MS_BIND), (target, target, MS_BIND),
                                       (None, closed, MS_REMOUNT | MS_BIND | MS_RDONLY),
                                       (passwd_home, pwd.getpwuid(0).pw_dir, MS_BIND)):
            if libc.mount(source_path and source_path.encode(), at.encode(), None, flags, None) != 0:
                return "no bind mounts"
        env = {k: v for k, v in os.environ.items() if k != "XDG_CACHE_HOME"}
        env["HOME"] = theirs
        code, err = save(program, target, source, uid=0, env=env)
        return "saved" if code == 0 else err

    outcome = in_child(run)
    made = os.listdir(theirs)
    return "%s; in their home: %s" % (outcome, " ".join(made) if made else "nothing")

cases = [
    ("new name in a sticky folder, another user flips a link (%d saves)" % saves, lambda p: race(p, False)),
    ("the same, /proc unmounted, the link at the saver's own file", lambda p: race(p, True)),
    ("another user's empty 0666 file at the name, sticky folder", lambda p: planted(p, False)),
    ("another user's FIFO at the name, sticky folder, a reader open", lambda p: planted(p, True)),
    ("20 savers at once, 30 saves each, rename road", lambda p: at_once(p, 20, 1, 30, 50, False)),
    ("8 savers at once of a hard-linked file, 30 rounds", lambda p: at_once(p, 8, 30, 1, 20000, True)),
    ("unwritable folder, HOME=/nonexistent", lambda p: no_home(p, "/nonexistent")),
    ("unwritable folder, a home owned by root", lambda p: no_home(p, "root")),
    ("XDG_CACHE_HOME/kelvaro planted as a link to another user's folder", planted_cache),
    ("root saving with another user's HOME, folder read-only", root_other_home),
]
print("| case | Kelvaro | sort -o |")
print("|---|---|---|")
for title, case in cases:
    print("| %s | %s | %s |" % (title, case("Kelvaro"), case("sort -o")), flush=True)
PY
