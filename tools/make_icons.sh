#!/usr/bin/env bash
# Renders the program's icons from app/icons/orvanel.svg: the 32 x 32 window icon in 256 and in
# 16 colours, PNGs for desktops, and the Windows .ico that holds the two 32 x 32 images and the
# 16, 20, 24, 32, 40, 48, 64 and 256 pixel ones in 32-bit colour (through write_ico.py). The results are checked in; run this again
# after changing the SVG. Needs Debian's librsvg2-bin, whose renderer keeps the SVG's colours
# exact, and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/../app/icons"

# The SVG is drawn on a 32-unit grid, so at 32 pixels every edge falls on a pixel's edge; the
# 16 pixel icon has a drawing of its own on a 16-unit grid.
render() { rsvg-convert --width "$1" --height "$1" "${3:-orvanel.svg}" --output "$2"; }

# The 16-colour image keeps to the classic 16-colour palette, as such icons always have.
classic16() {
    local colours=(000000 000080 008000 008080 800000 800080 808000 c0c0c0
                   808080 0000ff 00ff00 00ffff ff0000 ff00ff ffff00 ffffff)
    convert "${colours[@]/#/xc:#}" +append "$1"
}

render 32 orvanel-32.png
classic16 classic16.png
# No time stamps in the PNGs, so that running this again changes nothing.
convert orvanel-32.png -define png:exclude-chunks=date,time PNG8:orvanel-32-256.png
convert orvanel-32.png -define png:exclude-chunks=date,time +dither -remap classic16.png \
    PNG8:orvanel-32-16.png
render 16 orvanel-16.png orvanel-16.svg
for size in 48 64 128 256; do  # the icon theme's sizes besides 16 and 32
    render "$size" "orvanel-$size.png"
done
# The sizes of the title bar's and Alt+Tab's icons at 125, 150 and 250 % besides 100 and 200.
for size in 20 24 40; do
    render "$size" "orvanel-$size.png"
done
# The .exe's icon: Windows takes 16 to 40 for title bars and Alt+Tab at the screen's scale, 48,
# 64 and 256 for Explorer; the 256- and 16-colour 32 pixel ones for the oldest displays.
../../tools/write_ico.py orvanel.ico orvanel-32-256.png orvanel-32-16.png \
    orvanel-16.png orvanel-20.png orvanel-24.png orvanel-32.png orvanel-40.png orvanel-48.png \
    orvanel-64.png orvanel-256.png
rm orvanel-32.png orvanel-20.png orvanel-24.png orvanel-40.png classic16.png
