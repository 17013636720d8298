#!/usr/bin/env bash
# Installs Corvane's launcher entry for the current user ($XDG_DATA_HOME/applications/corvane.desktop), so
# that launchers and file managers find it. The entry runs the given binary; it offers "Send Files to <server>"
# for each server saved when it is installed (run it again after adding servers).
# Usage: scripts/install-desktop-entry.sh /path/to/corvane
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$(realpath "$1")"
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$applications/corvane.desktop"

# Exec takes the path quoted; the few characters that would need escaping there are refused instead.
if [[ "$binary" == *[\\\"\`\$%]* ]]; then
    echo "install-desktop-entry: the path $binary holds a character a launcher entry cannot carry" >&2
    exit 1
fi
exec_binary="\"$binary\""

actions=""
sections=""
while IFS=$'\t' read -r id name _detail; do
    [[ "$id" =~ ^[0-9A-Fa-f-]{36}$ ]] || continue
    actions+="send-$id;"
    name="${name//\\/\\\\}"
    sections+=$'\n'"[Desktop Action send-$id]"$'\n'"Name=Send Files to $name"$'\n'
    sections+="Exec=$exec_binary send-to-server $id %F"$'\n'
done < <("$binary" list-servers 2>/dev/null || true)

mkdir -p "$applications"
temporary="$(mktemp "$applications/.corvane-XXXXXX.desktop")"
{
    while IFS= read -r line; do
        case "$line" in
            "TryExec=corvane") echo "TryExec=$binary" ;;
            "Exec=corvane %F") echo "Exec=$exec_binary %F" ;;
            *) echo "$line" ;;
        esac
    done < "$root/Corvane/Desktop/corvane.desktop"
    [[ -n "$actions" ]] && echo "Actions=$actions"
    printf '%s' "$sections"
} > "$temporary"
chmod 644 "$temporary"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$temporary"
fi
mv -f "$temporary" "$entry"
if command -v update-desktop-database > /dev/null; then
    update-desktop-database "$applications" > /dev/null 2>&1 || true
fi
echo "Installed $entry"
