#!/usr/bin/env bash
# What the change record costs, each figure against the same work with the
# recording triggers switched off (ALTER TRIGGER ... INACTIVE on a copy of the
# same books), medians of several runs:
#  - importing N bank statement lines into books of M entries;
#  - a burst of N saves through the entry editor's save routine (new entries,
#    then changes of existing ones), each committed;
#  - opening the journal of a million entries, and the journal report, on
#    books whose change record holds a record for each entry, against books
#    made with the recording switched off;
#  - sealing and verifying a change record of a million records (target:
#    verify under 10 s).
#
#   bench/audit.sh [--quick] [--runs N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
runs=5
quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --runs) runs=$2; shift ;;
  esac
  shift
done
bin=$top/build/bin
out=$here/out
mkdir -p "$out"
for p in purselog-admin bench_journal bench_saves; do
  [ -x "$bin/$p" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
done
export QT_QPA_PLATFORM=offscreen
if [ "$quick" = 1 ]; then lines=2000; entries=10000; saves=200; big=50000; else
  lines=10000; entries=100000; saves=1000; big=1000000; fi

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
isql() { isql-fb -user SYSDBA -q "$@"; }
triggers() { # on|off DB: the recording triggers of the three tables
  local s=ACTIVE; [ "$1" = off ] && s=INACTIVE
  printf 'ALTER TRIGGER PURSELOG_AUDIT %s;\nALTER TRIGGER ACCOUNTS_AUDIT %s;\nALTER TRIGGER SETTINGS_AUDIT %s;\nCOMMIT;\n' "$s" "$s" "$s" | isql "$2"
}
ini='[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\nFBName=SYSDBA\nFBProtocol=LOCAL\n'
# Books of N generated entries over 50 accounts, recorded (on) or not (off).
books() {
  local dir=$out/audit-books-$1-$2
  if [ ! -f "$dir/purselog.fdb" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    printf "$ini" > "$dir/purselog.ini"
    "$bin/purselog-admin" create --ini "$dir/purselog.ini" --company "BENCH CO" --data-version 1 > /dev/null
    [ "$2" = off ] && triggers off "$dir/purselog.fdb"
    "$bin/purselog-admin" generate --ini "$dir/purselog.ini" --entries "$1" --accounts 50 2> /dev/null
    [ "$2" = off ] && triggers on "$dir/purselog.fdb"
  fi
  echo "$dir"
}
# A copy of books in a work folder, with the recording on or off.
work() { # SOURCE on|off NAME
  local w=$out/audit-work-$3
  rm -rf "$w"; mkdir -p "$w"
  cp "$1/purselog.fdb" "$w/purselog.fdb"; printf "$ini" > "$w/purselog.ini"
  [ "$2" = off ] && triggers off "$w/purselog.fdb"
  echo "$w"
}

rows=()
row() { rows+=("$(printf '| %-64s | %10s | %10s | %6s | %-10s |' "$1" "$2" "$3" "$4" "$5")"); }

# 1. The import of a bank statement (the CSV of bench/exchange.sh).
src=$(books "$entries" on)
csv=$out/audit-statement-$lines.csv
awk -v n="$lines" 'BEGIN { split("31 29 31 30 31 30 31 31 30 31 30 31", dim, " ")
  for (i = 0; i < n; i++) { d = i % 366; m = 1; while (d >= dim[m]) { d -= dim[m]; m++ }
    cents = (i * 7919) % 500000 + 100
    printf "%02d/%02d/2024,%s%d.%02d,PAYEE %03d PTY LTD,STATEMENT LINE %d,REF%06d\n", d + 1, m,
      (i % 5 != 0) ? "-" : "", int(cents / 100), cents % 100, i % 300, i, i } }' > "$csv"
import_ms() { local w; w=$(work "$src" "$1" import); local s e; s=$(now_ms)
  "$bin/purselog-admin" import "$csv" --date-col 1 --date-order dmy --amount-col 2 --payee-col 3 \
    --desc-col 4 --ref-col 5 --account G0001 --ini "$w/purselog.ini" > /dev/null; e=$(now_ms); echo $(( e - s )); }
on=$(for i in $(seq 1 "$runs"); do import_ms on; done | median)
off=$(for i in $(seq 1 "$runs"); do import_ms off; done | median)
row "import $lines lines into $entries entries (ms; recording off)" "$on" "$off" "$(ratio "$on" "$off")" "<= 1.10x"

# 2. A burst of saves through the entry editor's save routine.
saves_ms() { local w; w=$(work "$src" "$1" saves); "$bin/bench_saves" "$w" "$saves"; }
for i in $(seq 1 "$runs"); do saves_ms on; done > "$out/audit-saves-on.txt"
for i in $(seq 1 "$runs"); do saves_ms off; done > "$out/audit-saves-off.txt"
for what in adds edits; do
  on=$(awk -v k="${what}_ms" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}' "$out/audit-saves-on.txt" | median)
  off=$(awk -v k="${what}_ms" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}' "$out/audit-saves-off.txt" | median)
  row "$saves saves ($what) through the editor's save routine (ms; recording off)" "$on" "$off" "$(ratio "$on" "$off")" "<= 1.10x"
done

# 3. The journal and a report on big books, with and without a change record.
recorded=$(books "$big" on)
unrecorded=$(books "$big" off)
open_ms() { for i in $(seq 1 "$runs"); do "$bin/bench_journal" "$1" | awk '{print $2}'; done | median; }
on=$(open_ms "$recorded"); off=$(open_ms "$unrecorded")
row "open journal of $big entries (ms; books without a change record)" "$on" "$off" "$(ratio "$on" "$off")" "noise"
from=$(date -d '-10 years' +%Y-%m-%d); to=$(date +%Y-%m-%d)
report_ms() { local s e; for i in $(seq 1 "$runs"); do s=$(now_ms)
  "$bin/purselog-admin" report gst --format pdf --out "$out/audit-report.pdf" --from "$from" --to "$(date -d "$from +1 year" +%Y-%m-%d)" --ini "$1/purselog.ini" > /dev/null
  e=$(now_ms); echo $(( e - s )); done | median; }
on=$(report_ms "$recorded"); off=$(report_ms "$unrecorded")
row "GST report, a year of $big entries, to PDF (ms; same)" "$on" "$off" "$(ratio "$on" "$off")" "noise"

# 4. Sealing and verifying the change record of the big books.
w=$(work "$recorded" on seal)
records=$(echo "select count(*) from auditlog;" | isql "$w/purselog.fdb" | awk 'NF==1 && $1 ~ /^[0-9]+$/')
s=$(now_ms); "$bin/purselog-admin" audit seal --ini "$w/purselog.ini" > /dev/null; e=$(now_ms)
row "seal a change record of $records records (ms)" "$(( e - s ))" "-" "-" "-"
verify=$(for i in $(seq 1 "$runs"); do s=$(now_ms); "$bin/purselog-admin" audit verify --ini "$w/purselog.ini" > /dev/null; e=$(now_ms); echo $(( e - s )); done | median)
row "audit verify over $records records (ms)" "$verify" "-" "-" "< 10000"

echo "Purselog change record benchmarks, $(date -u +%Y-%m-%d), commit $(git -C "$top" rev-parse --short HEAD), $(nproc) cores, medians of $runs runs"
printf '| %-64s | %10s | %10s | %6s | %-10s |\n' "figure" "recorded" "baseline" "ratio" "target"
printf '%s\n' "${rows[@]}"
