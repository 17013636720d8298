#!/usr/bin/env bash
# Installs the Debian packages listed in the given package files that are not installed yet.
# Usage: scripts/install-deps.sh scripts/packages-build.txt [scripts/packages-test.txt ...]
set -euo pipefail

missing=()
for list in "$@"; do
    while read -r package; do
        [[ -z "$package" || "$package" == \#* ]] && continue
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] || missing+=("$package")
    done < "$list"
done

if ((${#missing[@]} == 0)); then
    exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing packages: ${missing[*]}; run as root to install them" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
