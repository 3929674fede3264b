#!/bin/sh
# Assembles the compression corpus from files that a Debian machine with the
# usual build tools carries: four files of 6 MiB each in the given directory,
#   text.dat    licences, copyright notes and documentation,
#   source.dat  C and C++ headers (then Python modules),
#   binary.dat  executables (then shared libraries),
#   packed.dat  files that are already compressed (gzip, xz, bzip2, zstd,
#               PNG, JPEG, zip and jar files), which no method shrinks.
# Each file is the concatenation, in byte-wise sorted path order, of the
# matching files (each cut to at most 256 KiB so that one big file does not
# fill a category), cut to exactly 6 MiB.  The same machine always gives the
# same corpus.  Already-compressed files are left out of the first three.
#
# usage: bench/make_corpus.sh DIRECTORY
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 DIRECTORY" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
export LC_ALL=C

BUDGET=$((6 * 1024 * 1024))
PER_FILE=$((256 * 1024))

# collect OUTPUT KIND DIR... : appends matching files to OUTPUT until BUDGET.
# KIND: text (not compressed, not ELF), source (*.h, *.hpp, *.py), elf,
# packed (already compressed).
collect() {
  target=$1
  kind=$2
  shift 2
  : >"$target"
  have=0
  for dir in "$@"; do
    [ -d "$dir" ] || continue
    find "$dir" -type f -size +0 2>/dev/null | sort >"$target.list"
    while IFS= read -r path; do
      [ "$have" -lt "$BUDGET" ] || break
      [ -r "$path" ] || continue
      case "$kind" in
        text)
          case "$path" in
            *.gz|*.xz|*.bz2|*.zst|*.lz|*.z|*.Z|*.zip|*.jar|*.png|*.jpg|*.gif|*.ico|*.svgz|*.pdf|*.mo|*.db) continue ;;
          esac
          magic=$(head -c 4 "$path" | od -An -tx1 | tr -d ' \n')
          [ "$magic" = 7f454c46 ] && continue
          ;;
        source)
          case "$path" in
            *.h|*.hpp|*.hh|*.py) ;;
            *) continue ;;
          esac
          ;;
        elf)
          magic=$(head -c 4 "$path" | od -An -tx1 | tr -d ' \n')
          [ "$magic" = 7f454c46 ] || continue
          ;;
        packed)
          case "$path" in
            *.gz|*.xz|*.bz2|*.zst|*.png|*.jpg|*.jpeg|*.zip|*.jar) ;;
            *) continue ;;
          esac
          ;;
      esac
      take=$((BUDGET - have))
      [ "$take" -gt "$PER_FILE" ] && take=$PER_FILE
      head -c "$take" "$path" >>"$target"
      have=$(wc -c <"$target")
    done <"$target.list"
    rm -f "$target.list"
  done
  if [ "$have" -lt "$BUDGET" ]; then
    echo "$0: only $have bytes for $(basename "$target"), need $BUDGET" >&2
    exit 1
  fi
}

collect "$out/text.dat" text /usr/share/common-licenses /usr/share/doc /usr/share/perl
collect "$out/source.dat" source /usr/include /usr/lib/python3
collect "$out/binary.dat" elf /usr/bin /usr/lib/x86_64-linux-gnu
collect "$out/packed.dat" packed /usr/share /usr/lib
ls -l "$out"/text.dat "$out"/source.dat "$out"/binary.dat "$out"/packed.dat
