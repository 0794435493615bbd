"""The parts of scripts/verify-download.sh that handle the download's bytes
and what reaches the screen; run with Debian's /usr/bin/python3 by that
script only.

  run SCRIPT [ARG...]
      Runs "bash SCRIPT ARG..." (the check itself) with a fresh token in
      QUELMO_VERIFY_TOKEN, its standard error joined to its standard output,
      and passes every line it prints through the filter below; SIGTERM and
      SIGINT sent to this process are passed on to its process group. Exits with its exit
      code; when no verdict came, says so and exits 2 (or 128 + the signal
      that ended it).
  filter TOKEN
      Every line that the check prints passes through here (standard input
      to standard output). Characters that are not printable (controls,
      bidi and zero-width characters, bytes that are not UTF-8) become
      escapes (\\x1b, \\u202e, \\xff); printable characters of any language
      stay as they are. A line is cut at 300 columns and folded so that no
      terminal of up to 80 columns wraps it: its later pieces are indented.
      Only a line that starts with TOKEN and a space is a verdict: it is
      printed without the token, and nothing after it. Any other line that
      starts like a verdict is indented. Exits 0 when a verdict was printed,
      3 when none came.
  shown MAX TEXT
      TEXT quoted, escaped as above, and cut to MAX columns: a value of the
      download on one line.
  unpack ZIP DEST MAX_ENTRY MAX_TOTAL MAX_ENTRIES
      Unpacks the zip within the ceilings, each checked before a byte is
      written. Exits 0 when done, 1 with the reason on standard output when
      the download is refused, 3 when the fault is this machine's (no room
      in the temporary folder, a folder that takes no file).
"""
import errno
import os
import re
import secrets
import signal
import stat
import subprocess
import sys
import unicodedata
import zipfile
import zlib

VERDICTS = re.compile(r"(identical|different|refused|cannot check)", re.IGNORECASE)
MAX_COLUMNS = 300
CONTINUATION = "    "


def escaped(text):
    """TEXT with every character that is not printable as an escape."""
    out = []
    for c in text:
        code = ord(c)
        if 0xDC80 <= code <= 0xDCFF:  # a byte that is not UTF-8
            out.append("\\x%02x" % (code - 0xDC00))
        elif c.isprintable():
            out.append(c)
        elif code < 0x100:
            out.append({"\n": "\\n", "\r": "\\r", "\t": "\\t"}.get(c, "\\x%02x" % code))
        elif code < 0x10000:
            out.append("\\u%04x" % code)
        else:
            out.append("\\U%08x" % code)
    return "".join(out)


def columns(c):
    if unicodedata.combining(c):
        return 0
    return 2 if unicodedata.east_asian_width(c) in ("W", "F") else 1


def cut(text, limit):
    """TEXT cut to LIMIT columns, with "..." where it was cut."""
    if sum(columns(c) for c in text) <= limit:
        return text
    kept, width = [], 0
    for c in text:
        if width + columns(c) > limit - 3:
            break
        kept.append(c)
        width += columns(c)
    return "".join(kept) + "..."


def folded(text, width):
    """TEXT in pieces of at most WIDTH columns, the later ones indented,
    broken after a space where one is in the second half of a piece."""
    pieces, piece, used = [], "", 0
    for c in text:
        w = columns(c)
        if used + w > width:
            space = piece.rfind(" ")
            if space > len(piece) // 2 and piece[:space].strip():
                pieces.append(piece[:space])
                piece = CONTINUATION + piece[space + 1:]
            else:
                pieces.append(piece)
                piece = CONTINUATION
            used = sum(columns(p) for p in piece)
        piece += c
        used += w
    pieces.append(piece)
    return pieces


def read_lines(stream):
    """The lines of STREAM as text, each read at most 64 KiB far (the rest
    of a longer line is skipped), as soon as each arrives."""
    while True:
        line = stream.readline(65536)
        if not line:
            return
        if not line.endswith(b"\n"):
            while True:
                more = stream.readline(65536)
                if not more or more.endswith(b"\n"):
                    break
        yield line.rstrip(b"\n").decode("utf-8", "surrogateescape")


def run_filter(token, stream):
    """Filters STREAM; True when a verdict came."""
    try:
        terminal = os.get_terminal_size(sys.stdout.fileno()).columns
    except OSError:
        terminal = 80
    width = max(20, min(terminal, 80) - 2)
    out = open(sys.stdout.fileno(), "w", encoding="utf-8", errors="replace", closefd=False)
    verdict = None
    for line in read_lines(stream):
        if verdict is not None:
            continue
        if line.startswith(token + " "):
            verdict = escaped(line[len(token) + 1:])
            continue
        text = cut(escaped(line), MAX_COLUMNS)
        if VERDICTS.match(text):
            text = "  " + text
        for piece in folded(text, width):
            out.write(piece + "\n")
        out.flush()
    if verdict is not None:
        out.write(verdict + "\n")
        out.flush()
    return verdict is not None


def run(script, args):
    token = "verdict-" + secrets.token_hex(16)
    # The check and every tool it starts in a process group of their own,
    # which a signal to this process reaches at once, even in the middle of
    # a build (Ctrl-C reaches this process from the terminal). The check
    # then says so in its verdict, and this reads on to its end.
    child = subprocess.Popen(["bash", script] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, env=dict(os.environ, QUELMO_VERIFY_TOKEN=token),
                             preexec_fn=lambda: os.setpgid(0, 0))

    def forward(number, frame):
        try:
            os.killpg(child.pid, number)
        except OSError:
            pass

    signal.signal(signal.SIGINT, forward)
    signal.signal(signal.SIGTERM, forward)
    verdict = run_filter(token, child.stdout)
    code = child.wait()
    if code < 0:
        code = 128 - code
    if not verdict:
        print("cannot check: the check ended without a verdict (exit code %d)" % code, flush=True)
        return code if code >= 128 else 2
    return code


def shown(text, limit=60):
    return "'" + cut(escaped(text).replace("'", "\\'"), limit) + "'"


# Errors of writing that are this machine's, not the download's.
LOCAL = {errno.ENOSPC, errno.EDQUOT, errno.EROFS, errno.EACCES, errno.EPERM, errno.EIO,
         errno.EMFILE, errno.ENFILE, errno.ENOMEM, errno.EFBIG}


def unpack(path, dest, max_entry, max_total, max_entries):
    def refuse(why):
        print(why)
        sys.exit(1)

    def local(what, error):
        print("%s (%s)" % (what, error.strerror or error))
        sys.exit(3)

    try:
        archive = zipfile.ZipFile(path)
    except (zipfile.BadZipFile, ValueError) as e:
        refuse("it is not a zip file (%s)" % shown(str(e)))
    except OSError as e:
        if e.errno in LOCAL:
            local("the download cannot be read", e)
        refuse("it is not a zip file (%s)" % shown(str(e)))
    with archive:
        entries = archive.infolist()
        if len(entries) > max_entries:
            refuse("it holds %d entries, more than any download of this program (%d)" % (len(entries), max_entries))
        seen, tops, total = set(), set(), 0
        plain = re.compile(r"[A-Za-z0-9_][A-Za-z0-9._+-]*(/[A-Za-z0-9_][A-Za-z0-9._+-]*)*/?")
        for e in entries:
            if not plain.fullmatch(e.filename) or ".." in e.filename.split("/"):
                refuse("it holds an entry whose name is not a plain relative path: %s" % shown(e.filename))
            if e.filename.rstrip("/") in seen:
                refuse("it holds the entry %s twice" % shown(e.filename))
            seen.add(e.filename.rstrip("/"))
            tops.add(e.filename.split("/")[0])
            kind = stat.S_IFMT(e.external_attr >> 16)
            if kind not in (0, stat.S_IFREG, stat.S_IFDIR):
                refuse("its entry %s is not a plain file or folder (a link?)" % shown(e.filename))
            if e.flag_bits & 1:
                refuse("its entry %s is encrypted" % shown(e.filename))
            if e.file_size > max_entry:
                refuse("its entry %s unpacks to %d bytes, more than any file of a download of this program (%d)"
                       % (shown(e.filename), e.file_size, max_entry))
            total += e.file_size
            if total > max_total:
                refuse("its entries unpack to more than %d bytes, more than any download of this program" % max_total)
        if len(tops) != 1:
            refuse("it holds %d top folders, not one" % len(tops))

        def place(action, what):
            try:
                return action()
            except OSError as x:
                if x.errno in LOCAL:
                    local("the download cannot be unpacked in the temporary folder", x)
                refuse("its entry %s cannot be unpacked (%s)" % (what, shown(x.strerror or str(x))))

        place(lambda: os.makedirs(dest), "folder")
        for e in entries:
            target = os.path.join(dest, e.filename)
            name = shown(e.filename)
            if e.is_dir():
                place(lambda: os.makedirs(target, exist_ok=True), name)
                continue
            place(lambda: os.makedirs(os.path.dirname(target), exist_ok=True), name)
            out = place(lambda: open(target, "xb"), name)
            with out:
                try:
                    source = archive.open(e)
                except (zipfile.BadZipFile, zlib.error, OSError, EOFError, NotImplementedError,
                        RuntimeError, ValueError) as x:
                    refuse("its entry %s cannot be unpacked (%s)" % (name, shown(str(x))))
                with source:
                    left = e.file_size
                    while True:
                        try:
                            chunk = source.read(min(1 << 20, left + 1))
                        except (zipfile.BadZipFile, zlib.error, OSError, EOFError, NotImplementedError,
                                RuntimeError, ValueError) as x:
                            refuse("its entry %s cannot be unpacked (%s)" % (name, shown(str(x))))
                        if not chunk:
                            break
                        if len(chunk) > left:
                            refuse("its entry %s holds more bytes than it declares" % name)
                        left -= len(chunk)
                        place(lambda: out.write(chunk), name)
                    if left:
                        refuse("its entry %s holds fewer bytes than it declares" % name)
                place(out.flush, name)


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "run":
        sys.exit(run(args[0], args[1:]))
    if mode == "filter":
        sys.exit(0 if run_filter(args[0], sys.stdin.buffer) else 3)
    if mode == "shown":
        value = os.fsencode(args[1]).decode("utf-8", "surrogateescape")
        sys.stdout.buffer.write((shown(value, int(args[0])) + "\n").encode("utf-8", "surrogateescape"))
        return
    if mode == "unpack":
        unpack(args[0], args[1], *map(int, args[2:]))
        return
    sys.exit("download_check.py: unknown mode %s" % mode)


if __name__ == "__main__":
    main()
