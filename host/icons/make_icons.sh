#!/usr/bin/env bash
# Draws every icon file of the host from icon.svg: the packaging PNGs, the ICNS, the ICO and the window icon's RGBA.
# Needs librsvg2-bin (rsvg-convert), icoutils (icotool), icnsutils (png2icns) and gdk-pixbuf-pixdata.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" icon.svg -o "$work/$size.png"
done

cp "$work/32.png" 32x32.png
cp "$work/128.png" 128x128.png
cp "$work/256.png" 128x128@2x.png
png2icns icon.icns "$work"/{16,32,48,128,256,512}.png >/dev/null

# Six PNG-compressed images in the order the executable's icon group lists them.
icotool -c -o icon.ico $(printf -- '--raw=%s ' "$work"/{32,16,24,48,64,256}.png)

# The window icon: the same 32-pixel image as raw RGBA, rows from the top. A GdkPixdata file ends with the
# uncompressed pixels; its 24-byte header must say 32 x 32 with a 128-byte row stride.
gdk-pixbuf-pixdata "$work/32.png" "$work/32.pixdata"
header=$(od -An -tx1 -N24 "$work/32.pixdata" | tr -d ' \n')
[ "${header:24:24}" = 000000800000002000000020 ] || { echo "unexpected pixdata header $header" >&2; exit 1; }
tail -c 4096 "$work/32.pixdata" > 32x32.rgba
