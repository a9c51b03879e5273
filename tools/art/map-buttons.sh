#!/usr/bin/env bash
# Draws the map page's button images (PNG with alpha) into src/resources/map.
# Run by hand after changing the artwork: ./tools/art/map-buttons.sh
set -euo pipefail
cd "$(dirname "$0")/../../src/resources/map"

# A rounded white plate with a grey rim; the glyph is drawn over it.
plate() { # size out draw...
    local size=$1 out=$2; shift 2
    local m=$((size - 1))
    convert -size "${size}x${size}" xc:none \
        -fill 'rgba(255,255,255,0.92)' -stroke '#5a5a5a' -strokewidth 1 \
        -draw "roundrectangle 0.5,0.5 $m.5,$m.5 4,4" \
        "$@" -define png:color-type=6 "PNG32:$out"
}
dark='#303030'
blue='#1f6fd1'

plate 18 zoom_in.png -stroke $dark -strokewidth 2 -draw 'line 4,9 14,9' -draw 'line 9,4 9,14'
plate 18 zoom_out.png -stroke $dark -strokewidth 2 -draw 'line 4,9 14,9'
# The two tile services: a folded map sheet marked 1 or 2.
for n in 1 2; do
    out=$([ $n = 1 ] && echo map_google.png || echo map_daum.png)
    plate 22 $out -stroke $dark -strokewidth 1 -fill 'rgba(200,220,200,1)' \
        -draw 'polygon 4,6 9,4 13,6 18,4 18,16 13,18 9,16 4,18' \
        -stroke none -fill $dark -font DejaVu-Sans-Bold -pointsize 10 -gravity center -annotate +0+1 $n
done
# Road map: a plain sheet with two roads; hybrid: imagery green with a road over it.
plate 22 mode_normal.png -stroke none -fill '#f2efe6' -draw 'rectangle 4,4 17,17' \
    -stroke '#e0a020' -strokewidth 2 -draw 'line 4,14 17,7' -stroke '#ffffff' -strokewidth 2 -draw 'line 9,4 12,17' \
    -stroke $dark -strokewidth 1 -fill none -draw 'rectangle 4,4 17,17'
plate 22 mode_satellite.png -stroke none -fill '#3d6b3a' -draw 'rectangle 4,4 17,17' \
    -fill '#6d8f4a' -draw 'rectangle 4,4 10,10' -fill '#2c4f55' -draw 'rectangle 11,11 17,17' \
    -stroke '#f0d060' -strokewidth 1 -draw 'line 4,14 17,7' \
    -stroke $dark -strokewidth 1 -fill none -draw 'rectangle 4,4 17,17'
# Following the car: a crosshair, blue while the map follows, grey when it does not.
crosshair() { # out colour
    plate 22 "$1" -stroke "$2" -strokewidth 2 -fill none -draw 'circle 11,11 11,5' \
        -draw 'line 11,2 11,7' -draw 'line 11,15 11,20' -draw 'line 2,11 7,11' -draw 'line 15,11 20,11' \
        -stroke none -fill "$2" -draw 'circle 11,11 11,9'
}
crosshair scroll_off.png $blue
crosshair scroll_on.png '#8a8a8a'
# Window size: arrows out for the large map, arrows in for the small one.
plate 22 large_map.png -stroke $dark -strokewidth 2 -fill none \
    -draw 'line 5,5 10,10' -draw 'polyline 5,9 5,5 9,5' -draw 'line 17,17 12,12' -draw 'polyline 17,13 17,17 13,17'
plate 22 small_map.png -stroke $dark -strokewidth 2 -fill none \
    -draw 'line 4,4 9,9' -draw 'polyline 9,5 9,9 5,9' -draw 'line 18,18 13,13' -draw 'polyline 13,17 13,13 17,13'
