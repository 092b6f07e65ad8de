#!/bin/sh
# Runs one test in a fresh scratch directory of its own, outside the source
# and build trees, and removes the directory afterwards. The test finds it in
# TEST_TMPDIR and starts in it, so nothing it does by a relative path can
# touch the project's own files.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ardeno-test.XXXXXX") || exit 1
TEST_TMPDIR=$scratch
export TEST_TMPDIR
cd "$scratch" || exit 1
"$@"
status=$?
cd / && rm -rf --one-file-system "$scratch"
exit $status
