#!/usr/bin/env bash
# Builds the kernel module that the tests' own kernel (testing/uml) needs and
# Debian's user-mode-linux lacks, exfat, from the kernel's source at the
# version the package was built from and with the package's configuration.
# The result is a copy of the package's module tree with exfat added,
# indexed by depmod, under
#   /var/cache/ardeno-tabrin/uml-modules/<that version>/lib/modules/<release>
# where the kernel tests load their modules from (testing/CMakeLists.txt
# names the same place). Built once for each version; quickly done when the
# tree is there. Needs user-mode-linux, flex, bison, bc and xz-utils
# (scripts/setup.sh installs them), and the Debian archive for the source.
set -euo pipefail

cache=/var/cache/ardeno-tabrin/uml-modules
package_modules=/usr/lib/uml/modules
jobs=${JOBS:-$(nproc)}

version=$(dpkg-query -W -f='${Built-Using}' user-mode-linux 2>/dev/null | sed -n 's/.*\blinux (= \([^)]*\)).*/\1/p')
if [ -z "$version" ]; then
  echo "uml-modules: user-mode-linux names no kernel version it was built from" >&2
  exit 1
fi
[ -d "$cache/$version" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  exec sudo JOBS="$jobs" "$0" "$@"
fi

# linux-source-6.1 for 6.1.176-1
upstream=${version%%-*}
source_package=linux-source-$(echo "$upstream" | cut -d. -f1,2)
echo "Building the kernel module exfat for user-mode-linux from $source_package $version"

work=$(mktemp -d /var/tmp/uml-modules.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
# apt fetches as its own user, into a directory that user may write
chown _apt "$work" 2>/dev/null || true
apt-get download -qq "$source_package=$version"
dpkg-deb -x "$source_package"_*.deb .
# The C sources of the drivers, the sound drivers and the documentation are
# never compiled here, and are most of the tree.
xz -dc -T"$jobs" ./usr/src/"$source_package".tar.xz |
  tar -x --exclude="$source_package/drivers/*.[ch]" --exclude="$source_package/sound/*.[ch]" \
    --exclude="$source_package/Documentation/*.rst" --exclude="$source_package/tools/testing/*"
cd "$source_package"

zcat /usr/share/doc/user-mode-linux/config.gz >.config
scripts/config --module EXFAT_FS
# Without symbol versions in the kernel, a module built here needs only the
# version magic to match.
if grep -q '^CONFIG_MODVERSIONS=y' .config; then
  echo "uml-modules: the kernel checks symbol versions, which a module built out of its tree cannot match" >&2
  exit 1
fi
log=$work/build.log
if ! { make ARCH=um -j"$jobs" olddefconfig modules_prepare && make ARCH=um -j"$jobs" M=fs/exfat modules; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "uml-modules: the build failed" >&2
  exit 1
fi
exfat=fs/exfat/exfat.ko

# A module loads without force only where its version magic is the kernel's.
release=$(cat include/config/kernel.release)
reference=$(find "$package_modules/$release" -name '*.ko' -print -quit 2>/dev/null || true)
if [ -z "$reference" ]; then
  echo "uml-modules: the source gives the release $release, which user-mode-linux has no modules of" >&2
  exit 1
fi
expected=$(modinfo -F vermagic "$reference")
found=$(modinfo -F vermagic "$exfat")
if [ "$found" != "$expected" ]; then
  echo "uml-modules: exfat.ko has the version magic '$found', the kernel '$expected'" >&2
  exit 1
fi

tree=$work/tree
mkdir -p "$tree/lib/modules"
cp -a "$package_modules/$release" "$tree/lib/modules/$release"
mkdir -p "$tree/lib/modules/$release/extra"
cp "$exfat" "$tree/lib/modules/$release/extra/"
depmod -b "$tree" "$release"

# Other versions' trees go: the kernel of one version loads none of them.
rm -rf "$cache"
mkdir -p "$(dirname "$cache")"
mkdir "$cache"
mv "$tree" "$cache/$version"
echo "The kernel modules for user-mode-linux are in $cache/$version"
