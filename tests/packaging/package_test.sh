#!/bin/sh
# The Debian package, built from this build by CPack into the test's scratch
# directory: its files, its control fields with the dependencies
# dpkg-shlibdeps found, and the desktop entry and metainfo as installed,
# checked by the desktop's own validators.
# Usage: package_test.sh BUILD_DIR
set -u
build=$1
id=com.example.ArdenoTabrin
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli readelf; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done

cpack -G DEB -B "$TEST_TMPDIR/package" --config "$build/CPackConfig.cmake" >"$TEST_TMPDIR/cpack.log" 2>&1 ||
  { cat "$TEST_TMPDIR/cpack.log"; echo "FAILED: cpack"; exit 1; }
deb=$(ls "$TEST_TMPDIR"/package/ardeno-tabrin_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAILED: no package built"; exit 1; }
echo "package: $(basename "$deb")"

# Contents: the program, its listing and its icons.
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$TEST_TMPDIR/contents"
for file in ./usr/bin/ardeno-tabrin \
            ./usr/share/applications/$id.desktop \
            ./usr/share/metainfo/$id.metainfo.xml \
            ./usr/share/icons/hicolor/scalable/apps/$id.svg; do
  grep -qx "$file" "$TEST_TMPDIR/contents" || fail "$file is not in the package"
done
for size in 16 24 32 48 64 128 256; do
  grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/$id.png" "$TEST_TMPDIR/contents" ||
    fail "no ${size}x${size} icon in the package"
done
if grep -v '^\./usr/' "$TEST_TMPDIR/contents" | grep -qv '^\./$'; then
  fail "files outside /usr: $(grep -v '^\./usr/' "$TEST_TMPDIR/contents" | grep -v '^\./$' | tr '\n' ' ')"
fi

# Control fields: the dependencies are the shared libraries' packages.
[ "$(dpkg-deb -f "$deb" Package)" = ardeno-tabrin ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 libexif12; do
  echo "$depends" | grep -q "\b$library\b" || fail "Depends lacks $library"
done
echo "$depends" | grep -q "\bfonts-liberation2\b" || fail "Depends lacks the window's font, fonts-liberation2"
echo "$depends" | grep -q '(>=' || fail "Depends has no versions: not from dpkg-shlibdeps"
echo "$depends" | grep -q -- '-dev\b' && fail "Depends names a -dev package"

# As installed: the validators of the desktop accept the files.
dpkg-deb -x "$deb" "$TEST_TMPDIR/installed"
desktop-file-validate "$TEST_TMPDIR/installed/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx "Categories=Utility;FileTools;" "$TEST_TMPDIR/installed/usr/share/applications/$id.desktop" ||
  fail "the desktop entry's categories"
appstreamcli validate --no-net "$TEST_TMPDIR/installed/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
for size in 16 48 256; do
  file "$TEST_TMPDIR/installed/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size}x${size} icon is no PNG of that size"
done
[ -x "$TEST_TMPDIR/installed/usr/bin/ardeno-tabrin" ] || fail "the program is not executable"

# The program finds its libraries where the system keeps them, and never in
# the directory it is started in (an empty entry in a run path is that one),
# whether run from the package or from the build.
for program in "$TEST_TMPDIR/installed/usr/bin/ardeno-tabrin" "$build/ui/ardeno-tabrin"; do
  runpath=$(readelf -d "$program" | grep -E '\((RPATH|RUNPATH)\)')
  [ -z "$runpath" ] || fail "$program has a run path:$runpath"
done

if [ "$failures" -eq 0 ]; then echo "package checks passed"; else exit 1; fi
