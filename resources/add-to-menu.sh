#!/bin/sh
# Adds ソノリテ to your desktop's application menu, pointing at this folder.
set -e
folder=$(cd "$(dirname "$0")" && pwd)
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
sed -e "s|^Exec=.*|Exec=\"$folder/sonorite\"|" \
    -e "s|^Icon=.*|Icon=$folder/sonorite.png|" \
    -e "/^#/d" \
    "$folder/sonorite.desktop" > "$applications/sonorite.desktop"
printf 'Path=%s\n' "$folder" >> "$applications/sonorite.desktop"
echo "added $applications/sonorite.desktop"
