#!/usr/bin/env bash
# Makes the seed corpus of the preview fuzz target in the folder $1: small
# JPEG and bitmap pictures of the kinds the loader meets, written here by
# ImageMagick, and a few damaged ones made from them. Nothing comes from
# elsewhere, and the same files come out on every run.
set -euo pipefail
export LC_ALL=C # byte patterns below are bytes, not characters
out=${1:?usage: make_corpus.sh FOLDER}
mkdir -p "$out"
cd "$out"

picture() { convert -size 64x48 gradient:navy-orange -seed 1 -attenuate 0.4 +noise Uniform "$@"; }

# JPEG: sequential and progressive, grey, CMYK, and the usual samplings.
picture -quality 90 baseline.jpg
picture -quality 90 -interlace JPEG progressive.jpg
picture -colorspace Gray -quality 80 grey.jpg
picture -colorspace Gray -interlace JPEG grey-progressive.jpg
picture -colorspace CMYK -quality 85 cmyk.jpg
picture -colorspace CMYK -interlace JPEG cmyk-progressive.jpg
picture -sampling-factor 4x1,1x1,1x1 -quality 85 sampling-411.jpg
picture -sampling-factor 1x1,1x1,1x1 -quality 95 sampling-444.jpg
picture -sampling-factor 2x1,1x1,1x1 -interlace JPEG sampling-422-progressive.jpg
convert -size 13x7 xc:gray50 -quality 50 odd-size.jpg
convert -size 1x1 xc:white tiny.jpg

# Bitmaps: 24 and 32 bits, a palette, one bit, 16 bits, run-length coded.
picture -type TrueColor BMP3:bitmap-24.bmp
picture -alpha set -channel A -evaluate set 50% +channel -define bmp:format=bmp4 bitmap-32.bmp
picture -colors 16 -type Palette BMP3:palette.bmp
picture -monochrome BMP3:one-bit.bmp
picture -define bmp:subtype=RGB565 bitmap-16.bmp
picture -colors 200 -type Palette -compress RLE BMP3:run-length.bmp

# Camera photos with an Exif thumbnail, written here byte by byte: a
# big-endian TIFF block whose first directory holds the orientation tag and
# whose second points to the thumbnail, in an APP1 segment right after the
# start marker.
be16() { printf "\\$(printf %03o $(($1 >> 8 & 255)))\\$(printf %03o $(($1 & 255)))"; }
be32() { be16 $(($1 >> 16)); be16 $(($1 & 65535)); }
with_exif_thumbnail() { # PHOTO THUMBNAIL ORIENTATION
  local length
  length=$(stat -c %s "$2")
  head -c 2 "$1"
  printf '\xff\xe1'
  be16 $((2 + 6 + 68 + length))
  printf 'Exif\0\0MM\0\x2a'
  be32 8
  be16 1                                            # first directory: one entry
  be16 0x0112; be16 3; be32 1; be16 "$3"; be16 0    # orientation, a SHORT
  be32 26                                           # the second directory
  be16 3                                            # second directory: three entries
  be16 0x0103; be16 3; be32 1; be16 6; be16 0       # compression: JPEG
  be16 0x0201; be16 4; be32 1; be32 68              # where the thumbnail starts
  be16 0x0202; be16 4; be32 1; be32 "$length"       # its length
  be32 0
  cat "$2"
  tail -c +3 "$1"
}
convert -size 300x200 gradient:navy-orange -quality 80 camera.jpg
convert -size 160x107 gradient:orange-navy -quality 80 thumbnail.jpg
with_exif_thumbnail camera.jpg thumbnail.jpg 1 >camera-thumbnail.jpg
with_exif_thumbnail camera.jpg thumbnail.jpg 6 >camera-thumbnail-turned.jpg
with_exif_thumbnail camera.jpg progressive.jpg 8 >camera-thumbnail-other-shape.jpg
rm camera.jpg thumbnail.jpg

# Damaged: cut short, without its end marker (shown when its data is whole), a header that claims far more
# pixels than the data holds, and a scan repeated.
head -c "$(($(stat -c %s baseline.jpg) / 2))" baseline.jpg >cut.jpg
head -c "$(($(stat -c %s progressive.jpg) - 2))" progressive.jpg >no-end-marker.jpg
head -c 300 bitmap-24.bmp >cut.bmp
# Cut between its scans; and a bitmap stored from the top down (a negative
# height: 48 as -48).
head -c "$(grep -obUaP '\xff\xda' progressive.jpg | tail -n1 | cut -d: -f1)" progressive.jpg >cut-between-scans.jpg
cp bitmap-24.bmp top-down.bmp
printf '\xd0\xff\xff\xff' | dd of=top-down.bmp bs=1 seek=22 conv=notrunc status=none
cp baseline.jpg lying-header.jpg
frame=$(grep -obUaP '\xff\xc0' lying-header.jpg | head -n1 | cut -d: -f1)
printf '\xb3\xb0\xb3\xb0' | dd of=lying-header.jpg bs=1 seek=$((frame + 5)) conv=notrunc status=none
scan=$(grep -obUaP '\xff\xda' grey-progressive.jpg | tail -n1 | cut -d: -f1)
size=$(stat -c %s grey-progressive.jpg)
{
  head -c $((size - 2)) grey-progressive.jpg
  for _ in 1 2 3 4 5 6 7 8; do tail -c +$((scan + 1)) grey-progressive.jpg | head -c $((size - 2 - scan)); done
  printf '\xff\xd9'
} >repeated-scan.jpg
