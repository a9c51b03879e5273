#!/usr/bin/env bash
# Draws the program's icon (a dashboard camera in the skin's colours) at 256 px and scales it to
# the hicolor sizes under packaging/icons, and to the window icon src/resources/icons/app.png.
# Run by hand after changing the artwork: ./tools/art/app-icon.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

panel='#262626'   # the skin's deep panel
accent='#12b1d1'  # the skin's accent, (18,177,209)
body='#4a4f55'
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

convert -size 256x256 xc:none \
    -fill "$panel" -stroke '#3a3a3a' -strokewidth 4 -draw 'roundrectangle 10,10 245,245 48,48' \
    -stroke none -fill "$body" -draw 'roundrectangle 108,40 148,92 8,8' \
    -fill "$body" -draw 'roundrectangle 36,80 220,196 24,24' \
    -fill '#1b1d20' -stroke "$accent" -strokewidth 12 -draw 'circle 128,138 128,88' \
    -stroke none -fill '#0c2a33' -draw 'circle 128,138 128,112' \
    -fill '#7fdff0' -draw 'circle 116,126 116,118' \
    -fill '#e0302a' -draw 'circle 192,104 192,95' \
    -define png:color-type=6 "PNG32:$master"

for size in 16 22 24 32 48 64 128 256; do
    dir=packaging/icons/${size}x${size}
    mkdir -p "$dir"
    convert "$master" -filter Lanczos -resize "${size}x${size}" -strip -define png:color-type=6 "PNG32:$dir/vexa-player.png"
done
cp packaging/icons/32x32/vexa-player.png src/resources/icons/app.png
