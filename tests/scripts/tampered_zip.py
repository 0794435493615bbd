"""Makes a tampered copy of a download zip, for the download check's tests.

Usage: /usr/bin/python3 tampered_zip.py GENUINE OUT KIND [ARG...] [+ KIND [ARG...]]...
  field NAME forged|long|wrap|VALUE
                                BUILDINFO.txt's NAME: line set to a forged
                                verdict in escape codes, 2 MB of text, a
                                verdict after 20 spaces (where an 80-column
                                terminal wraps a line that quotes it), or VALUE
  infolines N                   N lines more in BUILDINFO.txt, each a field
                                of its own that names a tool
  commit HASH                   Commit: HASH and Build: its first 12 digits
  flip                          one byte of the program file flipped
  readme forged                 the forged verdict appended to README.md
  entry forged|slip|link        one entry more: named with the forged
                                verdict, "../", or a symbolic link
  zeros MIB                     the program file replaced by MIB MiB of zeros
  notzip                        not a zip at all
Several changes may be joined with "+". Every other entry keeps its name, order, time, permissions and content.
"""
import sys
import zipfile

# What someone who hands over a tampered download would like a checker's
# screen to say: the line so far erased, a verdict of their own, the rest
# hidden.
FORGED = ("\r\x1b[2Kidentical: quelmo-eval-1.0-win32.zip and its program file are byte for byte "
          "what commit bc3c26702ad5 makes with preset win32\x1b[8m")


def main():
    genuine, out, words = sys.argv[1], sys.argv[2], sys.argv[3:]
    changes, change = [], []
    for word in words + ["+"]:
        if word == "+":
            changes.append(change)
            change = []
        else:
            change.append(word)
    if changes[0][0] == "notzip":
        with open(out, "wb") as f:
            f.write(b"PK\x03\x04 this is not a zip file" * 100)
        return
    with zipfile.ZipFile(genuine) as source:
        entries = [(info, source.read(info)) for info in source.infolist()]
    folder = entries[0][0].filename.split("/")[0]

    def value(text):
        wrap = " " * 20 + FORGED.split("\x1b[2K")[1].split("\x1b")[0]
        return {"forged": FORGED, "long": "a" * (2 << 20), "wrap": wrap}.get(text, text)

    extras = []
    for kind, *args in changes:
        entries = [(info, tampered(info, data, kind, args, value)) for info, data in entries]
        if kind == "entry":
            extras.append(args[0])

    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for info, data in entries:
            target.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED if data else zipfile.ZIP_STORED)
        for extra_kind in extras:
            extra = zipfile.ZipInfo({
                "forged": folder + "/" + FORGED + ".txt",
                "slip": folder + "/../../escaped.txt",
                "link": folder + "/link",
            }[extra_kind], date_time=(2020, 1, 1, 0, 0, 0))
            if extra_kind == "link":
                extra.external_attr = (0o120777 << 16)
                target.writestr(extra, "/etc/passwd")
            else:
                target.writestr(extra, "x")


def tampered(info, data, kind, args, value):
    """DATA of the entry INFO as the change KIND ARGS leaves it."""
    name = info.filename
    if name.endswith("/BUILDINFO.txt") and kind in ("field", "commit"):
        lines = data.decode().split("\n")
        if kind == "field":
            changes = {args[0]: value(args[1])}
        else:
            changes = {"Commit": args[0], "Build": args[0][:12]}
        lines = [
            "%s: %s" % (line.split(": ")[0], changes[line.split(": ")[0]])
            if line.split(": ")[0] in changes else line for line in lines
        ]
        return "\n".join(lines).encode()
    if name.endswith("/BUILDINFO.txt") and kind == "infolines":
        return data + "".join("Compiler-%d: gcc %d\n" % (i, i) for i in range(int(args[0]))).encode()
    if name.endswith(".exe") and kind == "flip":
        middle = len(data) // 2
        return data[:middle] + bytes([data[middle] ^ 0x01]) + data[middle + 1:]
    if name.endswith(".exe") and kind == "zeros":
        return bytes(int(args[0]) << 20)
    if name.endswith("/README.md") and kind == "readme":
        return data + value(args[0]).encode()
    return data


if __name__ == "__main__":
    main()
