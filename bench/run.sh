#!/usr/bin/env bash
# Purselog benchmarks: each figure against a baseline doing the same physical
# work, run side by side, medians of several runs; peak memory from
# /usr/bin/time -v. Prints the table; `--quick` uses small sizes.
#
#   bench/run.sh [--quick] [--runs N]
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
[ -x "$bin/bench_journal" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
if [ "$quick" = 1 ]; then big=20000; mid=5000; sum_entries=5000; sum_accounts=100; folder_mb=20; else
  big=1000000; mid=100000; sum_entries=100000; sum_accounts=1000; folder_mb=500; fi

# median of the numbers on stdin
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
p95() { sort -g | awk '{a[NR]=$1} END {i=int(NR*0.95); if (i<1) i=1; print a[i]}'; }
# wall milliseconds of a command (its output discarded)
wall_ms() { local s e; s=$(date +%s%N); "$@" > /dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
repeat_ms() { local i; for i in $(seq 1 "$runs"); do wall_ms "$@"; done | median; }
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# A program folder with books of N generated entries over M accounts.
books() {
  local dir=$out/books-$1-$2
  if [ ! -f "$dir/purselog.fdb" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    printf '[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\nFBName=SYSDBA\nFBProtocol=LOCAL\n' > "$dir/purselog.ini"
    "$bin/purselog-admin" create --ini "$dir/purselog.ini" --company "BENCH CO" --data-version 1 > /dev/null
    "$bin/purselog-admin" generate --ini "$dir/purselog.ini" --entries "$1" --accounts "$2" 2> /dev/null
  fi
  echo "$dir"
}
isql() { isql-fb -user SYSDBA -q "$@"; }

rows=()
row() { rows+=("$(printf '| %-58s | %12s | %12s | %7s | %-9s |' "$1" "$2" "$3" "$4" "$5")"); }

# 1. Opening the journal.
for n in $mid $big; do
  dir=$(books "$n" 50)
  ours=$(repeat_ms "$bin/bench_journal" "$dir")
  base=$(repeat_ms bash -c "echo 'select * from purselog order by jrnldate desc, pid desc;' | isql-fb -user SYSDBA -q '$dir/purselog.fdb'")
  r=$(ratio "$ours" "$base")
  row "open journal $n entries (ms; isql-fb fetch)" "$ours" "$base" "$r" "<= 1.0x"
  kb=$(peak_kb "$bin/bench_journal" "$dir")
  raw=$(echo "select sum(coalesce(octet_length(jrnltype),0)+coalesce(octet_length(paymethod),0)+coalesce(octet_length(reference),0)+coalesce(octet_length(payee),0)+coalesce(octet_length(description),0)+coalesce(octet_length(accountcode),0)+4+4+8+4+8+4) from purselog;" | isql -pagelength 0 "$dir/purselog.fdb" | awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}')
  rawkb=$(( raw / 1024 ))
  row "  peak memory at $n entries (KiB; raw field bytes)" "$kb" "$rawkb" "$(ratio "$kb" "$rawkb")" "<= 2x"
done

# 2. A find-panel keystroke at the big size.
dir=$(books "$big" 50)
keys=$("$bin/bench_journal" "$dir" --keys 2>/dev/null | awk '/key_median_ms/ {print $2, $4}')
row "find-panel keystroke at $big (median ms, p95 ms)" "${keys% *}" "p95 ${keys#* }" "-" "<= 100 ms"

# 3. Reports over $mid entries to PDF, against isql-fb running the report's own queries.
dir=$(books "$mid" 50)
from=$(date -d '-10 years' +%Y-%m-%d); to=$(date +%Y-%m-%d)
q_journal="select * from purselog where jrnldate >= '$from' and jrnldate <= '$to' and jrnltype = 'PURCHASES' order by jrnldate;"
q_byacc="select * from accounts order by accountcode; select * from purselog where jrnldate >= '$from' and jrnldate <= '$to' and jrnltype = 'PURCHASES';"
q_gst="select * from purselog where jrnldate >= '$from' and jrnldate <= '$to' order by jrnldate;"
q_list="select * from accounts order by accountcode;"
q_custom="select * from purselog order by jrnldate desc, pid desc;"
acc_sum_sql() { # one summing query per account, as the report runs them
  echo "select * from accounts order by accountcode;"
  echo "select accountcode from accounts;" | isql -pagelength 0 "$1/purselog.fdb" | awk 'NR>2 && NF {print}' | while read -r c; do
    echo "select sum(amount) as curAmt, sum(gst) as curGst from purselog where jrnldate >= '$from' and jrnldate <= '$to' and jrnltype = 'PURCHASES' and accountcode = '$c';"
  done
}
if "$bin/purselog-admin" report account-list --format pdf --out "$out/probe.pdf" --ini "$dir/purselog.ini" > /dev/null 2>&1; then
  acc_sum_sql "$dir" > "$out/accsum.sql"
  for kind in journal by-account gst account-summary account-list custom; do
    case $kind in
      journal) sql=$q_journal ;; by-account) sql=$q_byacc ;; gst) sql=$q_gst ;;
      account-list) sql=$q_list ;; custom) sql=$q_custom ;; account-summary) sql=$(cat "$out/accsum.sql") ;;
    esac
    ours=$(repeat_ms "$bin/purselog-admin" report "$kind" --format pdf --out "$out/$kind.pdf" --from "$from" --to "$to" \
           --type PURCHASES --ini "$dir/purselog.ini")
    printf '%s\n' "$sql" > "$out/$kind.sql"
    base=$(repeat_ms bash -c "isql-fb -user SYSDBA -q -i '$out/$kind.sql' '$dir/purselog.fdb'")
    row "report $kind over $mid entries to PDF (ms)" "$ours" "$base" "$(ratio "$ours" "$base")" "<= 3x"
  done
  # 4. The account summary over many accounts.
  dir=$(books "$sum_entries" "$sum_accounts")
  ours=$(repeat_ms "$bin/purselog-admin" report account-summary --format pdf --out "$out/accsum.pdf" --from "$from" \
         --to "$to" --type PURCHASES --ini "$dir/purselog.ini")
  printf "select accountcode, sum(amount), sum(gst) from purselog where jrnldate >= '%s' and jrnldate <= '%s' and jrnltype = 'PURCHASES' group by accountcode;\n" "$from" "$to" > "$out/groupby.sql"
  base=$(repeat_ms bash -c "isql-fb -user SYSDBA -q -i '$out/groupby.sql' '$dir/purselog.fdb'")
  row "account summary, $sum_accounts accounts, $sum_entries entries (ms)" "$ours" "$base" "$(ratio "$ours" "$base")" "<= 1.5x"
else
  row "reports" "n/a" "n/a" "-" "not built"
fi

# 5. Backup and restore of a program folder.
if [ -f "$top/src/app/plBackup.cpp" ]; then
  pf=$out/folder-$folder_mb
  if [ ! -d "$pf" ]; then
    mkdir -p "$pf/backups" "$pf/data"
    printf '[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\nFBName=SYSDBA\nFBProtocol=LOCAL\n' > "$pf/purselog.ini"
    "$bin/purselog-admin" create --ini "$pf/purselog.ini" --demo > /dev/null
    # Half compressible text, half random bytes, in a few hundred files.
    python3 - "$pf" "$folder_mb" <<'PY'
import os, sys, random
root, mb = sys.argv[1], int(sys.argv[2])
random.seed(7)
words = [b"PURCHASES", b"OFFICEWORKS", b"INVOICE", b"GST", b"2024-05-01", b"110.00"]
total, i = 0, 0
while total < mb * 1024 * 1024:
    size = random.randint(200_000, 4_000_000)
    if i % 2:
        data = os.urandom(size)
    else:
        data = b" ".join(random.choice(words) for _ in range(size // 8))[:size]
    sub = os.path.join(root, "data", "d%02d" % (i % 10))
    os.makedirs(sub, exist_ok=True)
    open(os.path.join(sub, "f%04d.bin" % i), "wb").write(data)
    total += size; i += 1
PY
  fi
  ours=$(repeat_ms "$bin/purselog-admin" backup --out "$out/ours.zip" --ini "$pf/purselog.ini")
  base=$(repeat_ms bash -c "cd '$pf' && rm -f '$out/theirs.zip' && zip -1 -r -q '$out/theirs.zip' .")
  row "backup of a $folder_mb MB program folder (ms; zip -1 -r)" "$ours" "$base" "$(ratio "$ours" "$base")" "<= 1.1x"
  ours=$(repeat_ms "$bin/purselog-admin" restore "$out/ours.zip" --ini "$pf/purselog.ini")
  base=$(repeat_ms bash -c "cd '$pf' && unzip -q -o '$out/theirs.zip'")
  row "restore of the same (ms; unzip -o)" "$ours" "$base" "$(ratio "$ours" "$base")" "<= 1.1x"
fi

# 6. Start to a usable window on the demo books.
demo=$out/demo
if [ ! -f "$demo/purselog.fdb" ]; then
  mkdir -p "$demo"
  printf '[FIREBIRD]\nFBData=purselog.fdb\nFBPath=./\nFBName=SYSDBA\nFBProtocol=LOCAL\n' > "$demo/purselog.ini"
  "$bin/purselog-admin" create --ini "$demo/purselog.ini" --demo > /dev/null
fi
ours=$(repeat_ms "$bin/bench_journal" "$demo")
base=$(repeat_ms bash -c "echo 'select * from settings;' | isql-fb -user SYSDBA -q '$demo/purselog.fdb'")
row "program start to a usable window, demo books (ms)" "$ours" "$base" "$(ratio "$ours" "$base")" "<= 3x"

# 7. Undo and redo of a whole import (10000 lines; 1000 quick) on $mid-entry books, against
# one DELETE of the same rows and their INSERT again in one transaction each.
lines=10000; [ "$quick" = 1 ] && lines=1000
dir=$(books "$mid" 50)
chmod 700 "$dir"
undo_runs=(); redo_runs=(); del_runs=(); ins_runs=()
for i in $(seq 1 "$runs"); do
  read -r _ u r d n < <("$bin/bench_undo" "$dir" --lines "$lines")
  undo_runs+=("$u"); redo_runs+=("$r"); del_runs+=("$d"); ins_runs+=("$n")
done
u=$(printf '%s\n' "${undo_runs[@]}" | median); r=$(printf '%s\n' "${redo_runs[@]}" | median)
d=$(printf '%s\n' "${del_runs[@]}" | median); n=$(printf '%s\n' "${ins_runs[@]}" | median)
row "undo of a $lines-line import on $mid entries (ms; DELETE)" "$u" "$d" "$(ratio "$u" "$d")" "< 2000 ms"
row "redo of the same (ms; INSERT of the rows)" "$r" "$n" "$(ratio "$r" "$n")" "< 2000 ms"

echo "Purselog benchmarks, $(date -u +%Y-%m-%d), commit $(git -C "$top" rev-parse --short HEAD), $(nproc) cores, medians of $runs runs"
printf '| %-58s | %12s | %12s | %7s | %-9s |\n' "figure" "ours" "baseline" "ratio" "target"
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' $(seq 60))" "$(printf -- '-%.0s' $(seq 14))" "$(printf -- '-%.0s' $(seq 14))" "$(printf -- '-%.0s' $(seq 9))" "$(printf -- '-%.0s' $(seq 11))"
printf '%s\n' "${rows[@]}"
