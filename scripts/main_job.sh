#!/bin/sh
# The main job: builds everything, packs samples/ into a self-extracting file
# with vakpack, runs that file to list, test and extract the entries into a
# fresh folder, and compares what came out with the originals: the same files
# and folders, every byte, every file's modification time (to the 2 seconds an
# archive keeps), and the read-only attribute.  Any difference fails the job.
#
# BUILD_DIR (default: build) names the build directory.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}

step() { printf '\n=== %s\n' "$*"; }
die() { printf '\nMAIN JOB FAILED: %s\n' "$*" >&2; exit 1; }

step "Building everything in $build/"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)"
vakpack=$root/$build/vakpack
[ -x "$vakpack" ] || die "$vakpack was not built"

work=$(mktemp -d "${TMPDIR:-/tmp}/vakpack-main-job-XXXXXX")
echo "Working folder: $work"

# A copy of the samples (times kept) in which one file is made read-only:
# git keeps no write bits, so the attribute is set here to show it survives.
step "Staging a copy of samples/ with docs/notes/todo.txt made read-only"
cp -Rp samples "$work/samples"
chmod a-w "$work/samples/docs/notes/todo.txt"

step "Packing it: vakpack -o samples.sfx --text='*.bat' --comment=... -C $work samples"
"$vakpack" -v -o "$work/samples.sfx" --text='*.bat' \
  --comment='Sample files of the vakpack main job' -C "$work" samples
ls -l "$work/samples.sfx"

step "Listing: ./samples.sfx -v"
(cd "$work" && ./samples.sfx -v) || die "the listing failed"

step "Testing: ./samples.sfx -t"
(cd "$work" && ./samples.sfx -t) || die "the test found errors"

step "Extracting into the fresh folder extracted/: ./samples.sfx -x -y extracted/"
mkdir "$work/extracted"
(cd "$work" && ./samples.sfx -x -y extracted/) || die "the extraction reported errors"

step "Comparing extracted/samples with the originals in samples/"
# The same set of files and folders, both ways.
(cd "$root/samples" && find . | LC_ALL=C sort) >"$work/expected.list"
(cd "$work/extracted/samples" && find . | LC_ALL=C sort) >"$work/actual.list"
if ! diff "$work/expected.list" "$work/actual.list"; then
  die "the extracted tree holds other files or folders than samples/ (lines above: < missing, > extra)"
fi
files=0
failures=0
while IFS= read -r path; do
  original=$root/samples/$path
  staged=$work/samples/$path
  extracted=$work/extracted/samples/$path
  [ -f "$original" ] || continue
  files=$((files + 1))
  before=$failures
  if ! cmp -s "$original" "$extracted"; then
    echo "DIFFERENT CONTENT: $path"
    failures=$((failures + 1))
  fi
  # The archive keeps local time to 2 seconds: the extracted file carries the
  # original time rounded down to an even second.
  want=$(stat -c %Y "$original")
  want=$((want - want % 2))
  got=$(stat -c %Y "$extracted")
  if [ "$got" != "$want" ]; then
    echo "DIFFERENT TIME: $path: $(date -d "@$got" '+%F %T') instead of $(date -d "@$want" '+%F %T')"
    failures=$((failures + 1))
  fi
  # Read-only: the owner-write bit, as in the staged copy that was packed.
  want_ro=$(stat -c %A "$staged" | cut -c3)
  got_ro=$(stat -c %A "$extracted" | cut -c3)
  if [ "$got_ro" != "$want_ro" ]; then
    echo "DIFFERENT READ-ONLY ATTRIBUTE: $path: owner-write '$got_ro', expected '$want_ro'"
    failures=$((failures + 1))
  fi
  if [ "$failures" -eq "$before" ]; then
    note=""
    [ "$got_ro" = - ] && note=", read-only"
    echo "same: $path ($(stat -c %s "$extracted") bytes$note)"
  fi
done <"$work/expected.list"
[ "$failures" -eq 0 ] || die "$failures difference(s); the files are kept in $work"
[ "$files" -gt 0 ] || die "no files were compared"

step "Main job passed: $files files identical in content, time and read-only attribute"
echo "(folder times are not compared: the program does not set them)"
rm -rf "$work"
