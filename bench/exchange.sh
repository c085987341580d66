#!/usr/bin/env bash
# Statements in and spreadsheets out, each against a baseline doing the same
# physical work, medians of several runs:
#  - importing N bank statement lines (a CSV) into books of M entries, against
#    isql-fb inserting the same rows into a copy of the same books in one
#    transaction;
#  - exporting the M entries to CSV and to XLSX, against isql-fb fetching the
#    same rows.
#
#   bench/exchange.sh [--quick] [--runs N]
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
[ -x "$bin/purselog-admin" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
if [ "$quick" = 1 ]; then lines=2000; entries=10000; else lines=10000; entries=100000; fi

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# Wall milliseconds of a command after a set-up command that is not timed.
timed_ms() { local setup=$1; shift; local i s e
  for i in $(seq 1 "$runs"); do
    bash -c "$setup"
    s=$(date +%s%N); "$@" > /dev/null 2>&1; e=$(date +%s%N)
    echo $(( (e - s) / 1000000 ))
  done | median; }

# Books of $entries generated entries over 50 accounts, made once.
tpl=$out/exchange-books-$entries
if [ ! -f "$tpl/purselog.fdb" ]; then
  rm -rf "$tpl"; mkdir -p "$tpl"
  printf '[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\nFBName=SYSDBA\nFBProtocol=LOCAL\n' > "$tpl/purselog.ini"
  "$bin/purselog-admin" create --ini "$tpl/purselog.ini" --company "BENCH CO" --data-version 1 > /dev/null
  "$bin/purselog-admin" generate --ini "$tpl/purselog.ini" --entries "$entries" --accounts 50 2> /dev/null
fi
work=$out/exchange-work
mkdir -p "$work"
cp "$tpl/purselog.ini" "$work/purselog.ini"

# A bank's CSV of $lines lines (date, signed amount, payee, memo, reference)
# and the very rows the import makes of it, as isql-fb statements.
awk -v n="$lines" -v csv="$out/statement-$lines.csv" -v sql="$out/statement-$lines.sql" 'BEGIN {
  split("31 29 31 30 31 30 31 31 30 31 30 31", dim, " ")
  print "SET TRANSACTION;" > sql
  for (i = 0; i < n; i++) {
    d = i % 366; m = 1; while (d >= dim[m]) { d -= dim[m]; m++ }
    cents = (i * 7919) % 500000 + 100
    out = (i % 5 != 0)
    payee = sprintf("PAYEE %03d PTY LTD", i % 300)
    memo = sprintf("STATEMENT LINE %d FOR GOODS AND SERVICES", i)
    ref = (i % 3 == 0) ? sprintf("REF%06d", i) : ""
    printf "%02d/%02d/2024,%s%d.%02d,%s,%s,%s\n", d + 1, m, out ? "-" : "", int(cents / 100), cents % 100, payee, memo, ref > csv
    # GST: one eleventh in ten-thousandths, then to whole cents, halves away from zero
    t = int((cents * 100 + 5) / 11); r = t % 100; g = (t - r + (r >= 50 ? 100 : 0)) / 100
    printf "INSERT INTO PURSELOG (JRNLTYPE, JRNLDATE, PAYMETHOD, REFERENCE, PAYEE, DESCRIPTION, ACCOUNTCODE, AMOUNT, INCLUDESGST, GST, OVERRIDEGST) VALUES (\x27%s\x27, \x272024-%02d-%02d\x27, \x27EFT\x27, \x27%s\x27, \x27%s\x27, \x27%s\x27, \x27G0001\x27, %d.%02d, 1, %d.%02d, 0);\n", out ? "PURCHASES" : "PAYMENTS", m, d + 1, ref, payee, memo, int(cents / 100), cents % 100, int(g / 100), g % 100 > sql
  }
  print "COMMIT;" > sql
}'

rows=()
row() { rows+=("$(printf '| %-58s | %12s | %12s | %7s | %-9s |' "$1" "$2" "$3" "$4" "$5")"); }
fresh="cp '$tpl/purselog.fdb' '$work/purselog.fdb'"

ours=$(timed_ms "$fresh" "$bin/purselog-admin" import "$out/statement-$lines.csv" --date-col 1 --date-order dmy \
       --amount-col 2 --payee-col 3 --desc-col 4 --ref-col 5 --account G0001 --ini "$work/purselog.ini")
base=$(timed_ms "$fresh" isql-fb -user SYSDBA -q -i "$out/statement-$lines.sql" "$work/purselog.fdb")
row "import $lines statement lines into $entries entries (ms; isql-fb inserts, one transaction)" "$ours" "$base" "$(ratio "$ours" "$base")" "<= 2x"
# The same import without writing: reading, learning the books, suggesting
# every line and the duplicate check, end to end.
dry=$(timed_ms "$fresh" "$bin/purselog-admin" import "$out/statement-$lines.csv" --date-col 1 --date-order dmy \
       --amount-col 2 --payee-col 3 --desc-col 4 --ref-col 5 --account G0001 --dry-run --lines csv \
       --ini "$work/purselog.ini")
row "  of which read, learn $entries entries, suggest $lines lines (dry run, ms)" "$dry" "-" "-" "-"
# The rows must be the same ones: both ways add $lines entries.
bash -c "$fresh"
"$bin/purselog-admin" import "$out/statement-$lines.csv" --date-col 1 --date-order dmy --amount-col 2 --payee-col 3 \
  --desc-col 4 --ref-col 5 --account G0001 --ini "$work/purselog.ini" > /dev/null
# Account, GST and payee are suggested from the books: the lines are told
# by their descriptions, and compared by count and amounts.
q="select count(*), sum(amount) from purselog where jrnldate between '2024-01-01' and '2024-12-31' and description like 'STATEMENT LINE %';"
a=$(echo "$q" | isql-fb -user SYSDBA -q "$work/purselog.fdb" 2> /dev/null | awk 'NF==2 && $1 ~ /^[0-9]+$/')
bash -c "$fresh"
isql-fb -user SYSDBA -q -i "$out/statement-$lines.sql" "$work/purselog.fdb" > /dev/null
b=$(echo "$q" | isql-fb -user SYSDBA -q "$work/purselog.fdb" 2> /dev/null | awk 'NF==2 && $1 ~ /^[0-9]+$/')
[ "$a" = "$b" ] || echo "warning: the import and the baseline wrote different rows: [$a] [$b]" >&2

bash -c "$fresh"
fetch="select * from purselog order by jrnldate desc, pid desc;"
base=$(timed_ms true bash -c "echo '$fetch' | isql-fb -user SYSDBA -q '$work/purselog.fdb'")
for fmt in csv xlsx; do
  ours=$(timed_ms "rm -f '$out/export.$fmt'" "$bin/purselog-admin" export --format "$fmt" --out "$out/export.$fmt" \
         --ini "$work/purselog.ini")
  row "export $entries entries to ${fmt^^} (ms; isql-fb fetching them)" "$ours" "$base" "$(ratio "$ours" "$base")" "-"
done
kb=$(( $(stat -c %s "$out/export.csv") / 1024 )); kx=$(( $(stat -c %s "$out/export.xlsx") / 1024 ))
row "  sizes: CSV ${kb} KiB, XLSX ${kx} KiB" "-" "-" "-" "-"

echo "Purselog exchange benchmarks, $(date -u +%Y-%m-%d), commit $(git -C "$top" rev-parse --short HEAD), $(nproc) cores, medians of $runs runs"
printf '| %-58s | %12s | %12s | %7s | %-9s |\n' "figure" "ours" "baseline" "ratio" "target"
printf '%s\n' "${rows[@]}"
