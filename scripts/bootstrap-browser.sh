#!/usr/bin/env bash
# Installs the browser that the test command opens the fleet page in:
# Debian 12's Chromium, its WebDriver (chromium-driver) and Selenium for
# /usr/bin/python3. Only the test command calls it, so the run command's
# first start never waits for a browser. Idempotent and quiet when
# everything is there.
set -euo pipefail

packages=(chromium chromium-driver python3-selenium)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ "${#missing[@]}" -gt 0 ] || exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "bootstrap-browser: ${missing[*]} missing and this is not root (no sudo either)" >&2; exit 1
  fi
else
  SUDO=
fi
echo "bootstrap-browser: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
