#!/usr/bin/env bash
# Draws the program's logo and window icon with ImageMagick. The PNGs are
# committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
brand="#fdca0a"

# Icon: a hexagon in the brand colour with a black outline and a fan of three
# blades, on a transparent square.
convert -size 256x256 xc:none \
  -stroke black -strokewidth 10 -fill "$brand" \
  -draw "polygon 128,14 227,71 227,185 128,242 29,185 29,71" \
  -stroke none -fill black \
  -draw "translate 128,128 rotate 0 ellipse 0,-44 20,40 0,360" \
  -draw "translate 128,128 rotate 120 ellipse 0,-44 20,40 0,360" \
  -draw "translate 128,128 rotate 240 ellipse 0,-44 20,40 0,360" \
  -fill "$brand" -stroke black -strokewidth 6 -draw "circle 128,128 128,146" \
  -strip -depth 8 PNG32:brelm_icon_b_w_outline.png

# Logo: the same mark beside the word in the brand colour, twice the size it
# is shown at so that the window scales it down.
convert -size 960x240 xc:none \
  -stroke none -fill "$brand" \
  -draw "polygon 120,12 218,66 218,174 120,228 22,174 22,66" \
  -fill "#3c3c3c" \
  -draw "translate 120,120 rotate 0 ellipse 0,-42 19,38 0,360" \
  -draw "translate 120,120 rotate 120 ellipse 0,-42 19,38 0,360" \
  -draw "translate 120,120 rotate 240 ellipse 0,-42 19,38 0,360" \
  -fill "$brand" -draw "circle 120,120 120,136" \
  -font DejaVu-Sans-Bold -pointsize 150 -fill "$brand" -annotate +262+178 "HALVEX" \
  -strip -depth 8 PNG32:brelm_logo_yellow.png

# Drop-down arrows of the pickers, normal and disabled, drawn at twice their
# size for sharp scaling.
convert -size 20x12 xc:none -fill "#e8e8e8" -draw "polygon 1,1 19,1 10,11" -strip -depth 8 PNG32:combo_arrow.png
convert -size 20x12 xc:none -fill "#888888" -draw "polygon 1,1 19,1 10,11" -strip -depth 8 PNG32:combo_arrow_disabled.png

# The icon at every size the desktop themes and Windows ask for, scaled down
# from the drawing above with Lanczos so that each size is sharp, not a blurred
# or blocky copy; and the Windows icon file holding those sizes.
ICON_SIZES=(16 22 24 32 48 64 128 256)
mkdir -p icons
for size in "${ICON_SIZES[@]}"; do
  convert brelm_icon_b_w_outline.png -filter Lanczos -resize "${size}x${size}" -strip -depth 8 "PNG32:icons/halvex_${size}.png"
done
convert icons/halvex_{16,24,32,48,64,128,256}.png halvex.ico
