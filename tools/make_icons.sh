#!/usr/bin/env bash
# Renders the program's icons from app/icons/orvanel.svg: the 32 x 32 window icon in 256 and in
# 16 colours, the Windows .ico that holds both (through write_ico.py), and larger PNGs for
# desktops. The results are checked in; run this again after changing the SVG. Needs Debian's
# librsvg2-bin, whose renderer keeps the SVG's colours exact, and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/../app/icons"

# The SVG is drawn on a 32-unit grid, so at 32 pixels every edge falls on a pixel's edge.
render() { rsvg-convert --width "$1" --height "$1" orvanel.svg --output "$2"; }

# The 16-colour image keeps to the classic 16-colour palette, as such icons always have.
classic16() {
    local colours=(000000 000080 008000 008080 800000 800080 808000 c0c0c0
                   808080 0000ff 00ff00 00ffff ff0000 ff00ff ffff00 ffffff)
    convert "${colours[@]/#/xc:#}" +append "$1"
}

render 32 orvanel-32.png
classic16 classic16.png
convert orvanel-32.png PNG8:orvanel-32-256.png
convert orvanel-32.png +dither -remap classic16.png PNG8:orvanel-32-16.png
../../tools/write_ico.py orvanel.ico orvanel-32-256.png orvanel-32-16.png
for size in 16 48 64 128 256; do  # the icon theme's sizes besides 32
    render "$size" "orvanel-$size.png"
done
rm orvanel-32.png classic16.png
