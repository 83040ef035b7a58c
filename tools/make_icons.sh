#!/usr/bin/env bash
# Renders the program's icons from app/icons/orvanel.svg with ImageMagick: the 32 x 32 window
# icon in 256 and in 16 colours, the Windows .ico that holds both, and larger PNGs for desktops.
# The results are checked in; run this again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/../app/icons"

render() { convert -background none -density 384 orvanel.svg -resize "$1x$1" "$2"; }

render 32 orvanel-32.png
convert orvanel-32.png -colors 256 PNG8:orvanel-32-256.png
convert orvanel-32.png -colors 16 PNG8:orvanel-32-16.png
convert orvanel-32-256.png orvanel-32-16.png orvanel.ico
for size in 64 128 256; do
    render "$size" "orvanel-$size.png"
done
rm orvanel-32.png
