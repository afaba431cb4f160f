#!/bin/sh
# Draws the program's icon (a tree: full green crown on a brown trunk, on a
# transparent background): at 32x32 and 16x16 in 16 colours and the Windows
# icon file holding both (ImageMagick), and the larger sizes of the desktop's
# icon theme from the scalable drawing orvendal.svg (rsvg-convert, package
# librsvg2-bin). The results are committed.
set -e
cd "$(dirname "$0")"
convert -size 32x32 xc:none \
    -fill '#8B4513' -stroke '#5C2E0B' -draw 'rectangle 13,19 18,30' \
    -fill '#228B22' -stroke '#145214' -draw 'circle 16,12 16,1' \
    -fill '#32CD32' -stroke none -draw 'circle 12,8 12,5' \
    -colors 16 PNG8:orvendal-32.png
convert -size 16x16 xc:none \
    -fill '#8B4513' -stroke none -draw 'rectangle 7,10 9,15' \
    -fill '#228B22' -stroke '#145214' -draw 'circle 8,6 8,1' \
    -fill '#32CD32' -stroke none -draw 'point 6,4 point 5,5 point 6,5' \
    -colors 16 PNG8:orvendal-16.png
convert orvendal-16.png orvendal-32.png orvendal.ico
for size in 24 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" orvendal.svg -o "orvendal-$size.png"
done
