#!/usr/bin/python3
"""Keeps the fleet page's Content-Security-Policy in step with its code.

The policy lets the page run its own <style> and <script> blocks only, named
by their SHA-256 hashes, and nothing else (no other script, no connection).
After a change to either block, run

    /usr/bin/python3 fleet/update-csp.py          (writes the new hashes)
    /usr/bin/python3 fleet/update-csp.py --check  (exit 1 if they are stale)
"""
import base64
import hashlib
import re
import sys
from pathlib import Path

PAGE = Path(__file__).resolve().parent / "quelmo-fleet.html"


def block_hash(text, tag):
    found = re.findall(rf"<{tag}>(.*?)</{tag}>", text, flags=re.S)
    if len(found) != 1:
        sys.exit(f"update-csp: {PAGE.name} must hold exactly one <{tag}> block, it holds {len(found)}")
    # A browser hashes the block as its parser reads it: with CR LF and CR as LF.
    body = found[0].replace("\r\n", "\n").replace("\r", "\n")
    return "sha256-" + base64.b64encode(hashlib.sha256(body.encode("utf-8")).digest()).decode()


def main():
    text = PAGE.read_text(encoding="utf-8")
    wanted = {"script-src": block_hash(text, "script"), "style-src": block_hash(text, "style")}
    updated = text
    for directive, digest in wanted.items():
        updated, n = re.subn(rf"{directive} '[^']*'", f"{directive} '{digest}'", updated, count=1)
        if n != 1:
            sys.exit(f"update-csp: no {directive} in the page's policy")
    if "--check" in sys.argv[1:]:
        if updated != text:
            sys.exit(f"{PAGE.name}: the policy's hashes are stale (run /usr/bin/python3 fleet/update-csp.py)")
        print(f"{PAGE.name}: the policy names the page's own style and script")
        return
    if updated != text:
        PAGE.write_bytes(updated.encode("utf-8"))
        print(f"{PAGE.name}: hashes updated")


main()
