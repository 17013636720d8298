#!/usr/bin/env bash
# The README's first command: installs what is missing, builds, installs the launcher entry for the user, and
# starts Corvane.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/install-deps.sh" "$root/scripts/packages-build.txt"
"$root/scripts/build.sh"

binary="${CORVANE_BUILD_DIR:-$root/build}/Corvane/corvane"
"$root/scripts/install-desktop-entry.sh" "$binary"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Corvane is built, but no display is present. To run it anyway:"
    echo "  apt-get install -y xvfb xauth && xvfb-run -a -s '-screen 0 1600x1000x24' $binary"
    exit 0
fi
exec "$binary" "$@"
