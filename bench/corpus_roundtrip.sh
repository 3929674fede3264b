#!/bin/sh
# Round trip of the benchmark corpus through vakpack and the program: for
# every method, without and with a password, packs the corpus into a
# self-extracting file, tests it (t), extracts it (x) into a fresh folder and
# compares every file byte for byte, with its modification time (to 2
# seconds) and its read-only attribute (one corpus file is made read-only).
# Prints size and times of each run; any difference fails the script.
#
# usage: bench/corpus_roundtrip.sh [BUILD_DIR [CORPUS_DIR]]
#   BUILD_DIR defaults to build; CORPUS_DIR to a fresh corpus made by
#   bench/make_corpus.sh in a temporary folder.
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vakpack-corpus-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/corpus"
if [ $# -ge 2 ]; then
  cp -p "$2"/*.dat "$work/corpus/"
else
  bench/make_corpus.sh "$work/corpus" >/dev/null
fi
chmod a-w "$work/corpus/binary.dat"
total=$(cat "$work"/corpus/*.dat | wc -c)
echo "corpus: $total bytes in $(ls "$work/corpus" | wc -l) files"

now() { date +%s.%N; }
seconds() { echo "$1 $2" | awk '{ printf "%.2f", $2 - $1 }'; }

printf '%-8s %-9s %12s %7s %8s %8s %8s\n' method password bytes ratio pack_s test_s x_s
export VAKPACK_PASSWORD="corpus password"
for method in 0 1 2 3; do
  for garbled in no yes; do
    sfx=$work/corpus.sfx
    rm -rf "$sfx" "$work/out"
    switch=""
    option=""
    if [ "$garbled" = yes ]; then
      option="--password-env=VAKPACK_PASSWORD"
      switch="-g$VAKPACK_PASSWORD"
    fi
    t0=$(now)
    "$build/vakpack" -q -m "$method" $option -o "$sfx" -C "$work" corpus
    t1=$(now)
    (cd "$work" && ./corpus.sfx -t ${switch:+"$switch"} >"$work/test.log") ||
      { cat "$work/test.log"; echo "FAILED: test of method $method, password $garbled" >&2; exit 1; }
    t2=$(now)
    mkdir "$work/out"
    (cd "$work" && ./corpus.sfx -x -y ${switch:+"$switch"} out/ >"$work/x.log") ||
      { cat "$work/x.log"; echo "FAILED: extraction of method $method, password $garbled" >&2; exit 1; }
    t3=$(now)
    for file in "$work"/corpus/*.dat; do
      name=$(basename "$file")
      out=$work/out/corpus/$name
      cmp "$file" "$out" || { echo "FAILED: $name differs (method $method)" >&2; exit 1; }
      want=$(stat -c %Y "$file")
      [ "$(stat -c %Y "$out")" = $((want - want % 2)) ] ||
        { echo "FAILED: $name has another time (method $method)" >&2; exit 1; }
      [ "$(stat -c %A "$file" | cut -c3)" = "$(stat -c %A "$out" | cut -c3)" ] ||
        { echo "FAILED: $name has another read-only attribute (method $method)" >&2; exit 1; }
    done
    chmod -R u+w "$work/out"
    size=$(wc -c <"$sfx")
    printf '%-8s %-9s %12s %7s %8s %8s %8s\n' "$method" "$garbled" "$size" \
      "$(echo "$size $total" | awk '{ printf "%.3f", $1 / $2 }')" \
      "$(seconds "$t0" "$t1")" "$(seconds "$t1" "$t2")" "$(seconds "$t2" "$t3")"
  done
done
echo "all round trips byte-exact, with times and the read-only attribute"
