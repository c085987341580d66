#!/usr/bin/env bash
# Documents kept in the books, each figure against a baseline doing the same
# physical work:
#  - N documents of realistic sizes (scans and phone photos) attached to
#    books of 100k entries, one transaction per entry;
#  - the backup of the program folder against `zip -1 -r` of the same
#    document files, the restore against `unzip`; the restored books give
#    back every document byte for byte (SHA-256 of each, exported);
#  - the journal's open time at 100k entries with and without the documents;
#  - the peak memory of attaching one 100 MB document against one of 1 MB.
#
#   bench/documents.sh [--quick] [--runs N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
runs=3
quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --runs) runs=$2; shift ;;
  esac
  shift
done
bin=$top/build/bin
export QT_QPA_PLATFORM=offscreen
out=$here/out
mkdir -p "$out"
[ -x "$bin/purselog-admin" ] && [ -x "$bin/bench_documents" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
if [ "$quick" = 1 ]; then docs=300; entries=10000; else docs=5000; entries=100000; fi

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
ms_of() { local s e; s=$(date +%s%N); "$@" > /dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
# Median wall milliseconds of a command after an untimed set-up command.
timed_ms() { local setup=$1; shift; local i
  for i in $(seq 1 "$runs"); do bash -c "$setup"; ms_of "$@"; done | median; }

# The documents: 80% scanned receipts and invoices as PDFs of 60 KB to
# 600 KB, 20% phone photos as JPEGs of 0.8 to 3.2 MB; contents that do not
# compress, as scans and photos do not. Made once, the same every time.
files=$out/documents-$docs
if [ ! -f "$files/list.txt" ]; then
  rm -rf "$files"; mkdir -p "$files"
  /usr/bin/python3 - "$files" "$docs" "$entries" <<'EOF'
import os, random, sys
folder, n, entries = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(26)
step = max(1, entries // n)
with open(os.path.join(folder, "list.txt"), "w") as lst:
    for i in range(n):
        if rng.random() < 0.8:
            name, head, size = "scan-%05d.pdf" % i, b"%PDF-1.4\n", rng.randint(60_000, 600_000)
        else:
            name, head, size = "IMG_%05d.JPG" % i, b"\xff\xd8\xff\xe0\x00\x10JFIF\x00", rng.randint(800_000, 3_200_000)
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(head + os.urandom(size - len(head)))
        lst.write("%d\t%s\n" % (1 + i * step, path))
EOF
fi
total=$(du -sb --exclude=list.txt "$files" | cut -f1)

# Books of $entries generated entries, made once; then the same books with
# the documents attached.
ini() { printf '[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\nFBName=SYSDBA\nFBProtocol=LOCAL\n' > "$1/purselog.ini"; }
plain=$out/documents-books-$entries
if [ ! -f "$plain/purselog.fdb" ]; then
  rm -rf "$plain"; mkdir -p "$plain"; ini "$plain"
  "$bin/purselog-admin" create --ini "$plain/purselog.ini" --company "BENCH CO" --data-version 1 > /dev/null
  "$bin/purselog-admin" generate --ini "$plain/purselog.ini" --entries "$entries" --accounts 50 2> /dev/null
fi
with=$out/documents-books-$entries-with-$docs
rm -rf "$with"; mkdir -p "$with"; ini "$with"
cp "$plain/purselog.fdb" "$with/purselog.fdb"
attach_line=$("$bin/bench_documents" "$with/purselog.ini" "$files/list.txt")
attach_ms=$(echo "$attach_line" | sed -E 's/.* in ([0-9]+) ms.*/\1/')
copy_ms=$(ms_of bash -c "cat $files/*.pdf $files/*.JPG > $out/documents-copy.bin; sync")
rm -f "$out/documents-copy.bin"

rows=()
row() { rows+=("$(printf '| %-70s | %10s | %10s | %6s | %-8s |' "$1" "$2" "$3" "$4" "$5")"); }
row "attach $docs documents, $((total / 1048576)) MiB, to $entries entries (ms; cat of the files + sync)" "$attach_ms" "$copy_ms" "$(ratio "$attach_ms" "$copy_ms")" "-"

# Backup and restore against zip and unzip of the same document files.
zipdir=$out/documents-zip; rm -rf "$zipdir"; mkdir -p "$zipdir"
ours=$(timed_ms "rm -f '$zipdir/ours.zip'" "$bin/purselog-admin" backup --out "$zipdir/ours.zip" --ini "$with/purselog.ini")
base=$(timed_ms "rm -f '$zipdir/base.zip'" bash -c "cd '$files' && zip -1 -r -q '$zipdir/base.zip' ."
)
row "backup of the books with the documents (ms; zip -1 -r of the document files)" "$ours" "$base" "$(ratio "$ours" "$base")" "<= 2x"
unz=$out/documents-unzip
ours=$(timed_ms "rm -f '$with/purselog.fdb'" "$bin/purselog-admin" restore "$zipdir/ours.zip" --ini "$with/purselog.ini")
base=$(timed_ms "rm -rf '$unz'; mkdir -p '$unz'" unzip -q -o "$zipdir/base.zip" -d "$unz")
row "restore of the same (ms; unzip of the document files)" "$ours" "$base" "$(ratio "$ours" "$base")" "<= 2x"

# Byte for byte: every document exported from the restored books has the
# SHA-256 of its original.
exp=$out/documents-export; rm -rf "$exp"
"$bin/purselog-admin" documents export --from 1900-01-01 --to 2999-12-31 --out "$exp" --ini "$with/purselog.ini" > /dev/null
(cd "$files" && sha256sum scan-* IMG_* | cut -d' ' -f1 | sort) > "$out/documents-sha-original"
(cd "$exp" && find . -type f ! -name index.csv -print0 | xargs -0 sha256sum | cut -d' ' -f1 | sort) > "$out/documents-sha-restored"
if cmp -s "$out/documents-sha-original" "$out/documents-sha-restored"; then identical=yes; else identical=NO; fi
row "restored documents byte-identical (SHA-256 of all $docs)" "$identical" "-" "-" "yes"
rm -rf "$exp" "$unz"

# The journal's open time does not grow with the documents.
open_with=$(for i in $(seq 1 "$runs"); do "$bin/bench_journal" "$with" | sed -nE 's/^open_ms ([0-9.]+) .*/\1/p' | head -1; done | median)
open_plain=$(for i in $(seq 1 "$runs"); do "$bin/bench_journal" "$plain" | sed -nE 's/^open_ms ([0-9.]+) .*/\1/p' | head -1; done | median)
row "open journal $entries entries with $docs documents (ms; the same books without)" "$open_with" "$open_plain" "$(ratio "$open_with" "$open_plain")" "noise"

# Memory does not grow with a document's size.
mem() { local f=$1 size=$2 work=$out/documents-mem
  rm -rf "$work"; mkdir -p "$work"; ini "$work"; cp "$plain/purselog.fdb" "$work/purselog.fdb"
  head -c "$size" /dev/urandom > "$work/doc.bin"; printf '1\t%s\n' "$work/doc.bin" > "$work/list.txt"
  /usr/bin/time -v "$bin/bench_documents" "$work/purselog.ini" "$work/list.txt" 2>&1 >/dev/null \
    | sed -nE 's/.*Maximum resident set size \(kbytes\): ([0-9]+)/\1/p'
  rm -rf "$work"; }
big=$(mem big $((100 * 1048576 - 1)))
small=$(mem small 1048576)
row "peak memory attaching one 100 MB document (KiB; one of 1 MB)" "$big" "$small" "$(ratio "$big" "$small")" "~1.0x"

echo "$(date -u +%Y-%m-%d), commit $(git -C "$top" rev-parse --short HEAD), $(nproc) cores, medians of $runs runs"
echo "$attach_line"
printf '| %-70s | %10s | %10s | %6s | %-8s |\n' "figure" "ours" "baseline" "ratio" "target"
printf '%s\n' "${rows[@]}"
