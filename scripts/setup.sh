#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# and only those that are missing.
set -euo pipefail

# pkg-config: Qt's CMake package looks up some of its dependencies with it.
# clang-format: make test checks the format of the sources.
# xvfb, openbox, xdotool: the end-to-end tests and the window benchmark;
# libxdamage-dev: the benchmark's wait for the first paint.
# fusefat, dosfstools, exfat-fuse, exfatprogs, e2fsprogs (chattr): the core's tests on real
# FAT and exFAT cards and its fault injection.
# libfuse3-dev, fuse3 (fusermount3): the slow volume of the tests, a FUSE passthrough that delays every
# call; tesseract-ocr: the end-to-end tests read the status line with it.
# libjpeg-dev: the preview decodes JPEGs with it; its tests write CMYK and 4:1:1 JPEGs with it.
# libexif-dev: the preview reads a photo's Exif block (its thumbnail and orientation) with libexif.
# clang-14, libclang-rt-14-dev (libFuzzer): make fuzz; imagemagick: the fuzz seed corpus, which make test
# also replays.
# libx11-dev, libxcb1-dev: the window's placement under X11 reads the frame extents.
# libfontconfig-dev: the program reads the font configuration ahead at start-up.
# fonts-liberation2: the window's font, which the tests of its look measure.
# weston, qt6-wayland, xwayland: the end-to-end tests on a Wayland compositor;
# mutter (GNOME's compositor, nested) and dbus-daemon (the session bus it needs): the same on GNOME's.
# user-mode-linux, kmod, nfs-kernel-server: the kernel's own vfat and NFS, run as a plain process in the
# core's card tests; xfwm4: the end-to-end tests on Xfce's window manager; stress-ng: make test-repeat's load;
# libimage-exiftool-perl: test pictures with Exif thumbnails.
# samba, cifs-utils: the core's tests on an SMB share, Samba's smbd mounted with the kernel's cifs client;
# gvfs-backends, gvfs-fuse, dbus, libglib2.0-bin (gio, gdbus): the same share as GNOME reaches it, through
# gvfs in a D-Bus session of the test's own.
# librsvg2-bin (the PNG icons), desktop-file-utils, appstream, dpkg-dev, file: make deb and its checks.
# flex, bison, bc, xz-utils: the kernel's exfat module for user-mode-linux, built below (scripts/uml-modules.sh).
packages=(
  cmake g++ make pkg-config clang-format
  libgtest-dev
  qt6-base-dev libqt6gui6 libjpeg-dev libexif-dev
  libx11-dev libxcb1-dev libfontconfig-dev fonts-liberation2
  clang-14 libclang-rt-14-dev imagemagick
  xvfb openbox xdotool libxdamage-dev
  weston qt6-wayland xwayland mutter dbus-daemon
  librsvg2-bin desktop-file-utils appstream dpkg-dev file
  fusefat dosfstools exfat-fuse exfatprogs e2fsprogs
  libfuse3-dev fuse3 tesseract-ocr
  user-mode-linux kmod nfs-kernel-server xfwm4 stress-ng libimage-exiftool-perl
  flex bison bc xz-utils
  samba cifs-utils gvfs-backends gvfs-fuse dbus libglib2.0-bin
  # mtools: the power-cut tests read a card's image as the kernel left it, without a kernel.
  mtools
  # dmsetup: the card benchmark's card, a device that makes each write wait as a card does.
  dmsetup
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The kernel's exfat module is built once for each version of user-mode-linux, and kept outside the tree.
[ ${#missing[@]} -eq 0 ] && exec "$(dirname "$0")/uml-modules.sh"

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
"$(dirname "$0")/uml-modules.sh"
