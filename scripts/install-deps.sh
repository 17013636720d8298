#!/usr/bin/env bash
# Installs the Debian packages listed in the given package files that are not installed yet.
# Usage: scripts/install-deps.sh scripts/packages-build.txt [scripts/packages-test.txt ...]
set -euo pipefail

packages=()
for list in "$@"; do
    while read -r package; do
        [[ -z "$package" || "$package" == \#* ]] && continue
        packages+=("$package")
    done < "$list"
done

# One query for every package; those it does not know are missing too.
declare -A installed
while read -r package status; do
    if [[ "$status" == "install ok installed" ]]; then installed[$package]=yes; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
    [[ -n "${installed[$package]:-}" ]] || missing+=("$package")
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
