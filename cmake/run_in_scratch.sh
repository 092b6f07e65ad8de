#!/bin/sh
# Runs one test in a fresh scratch directory of its own, outside the source
# and build trees, and removes the directory afterwards. The test finds it in
# TEST_TMPDIR and starts in it, so nothing it does by a relative path can
# touch the project's own files.
#
# The script becomes the test (exec), so that a timeout, a signal or a kill
# meant for the test reaches the test itself and nothing is left running on
# its own. The directory is removed by a watcher outside the test's process
# tree once the test has ended, however it ended.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ardeno-test.XXXXXX") || exit 1
TEST_TMPDIR=$scratch
export TEST_TMPDIR
setsid -f sh -c 'tail --pid="$1" -s 0.2 -f /dev/null; cd / && rm -rf --one-file-system "$2"' \
  scratch-watcher $$ "$scratch" </dev/null >/dev/null 2>&1
cd "$scratch" || exit 1
exec "$@"
