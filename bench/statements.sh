#!/usr/bin/env bash
# Reading bank statements of N transactions (OFX 1 and 2, QIF, CSV) with the
# program's readers, medians of several runs, beside a baseline doing the
# same physical work: Python's XML parser (expat, in C) building the tree of
# the same OFX 2 file, timed inside Python so its start-up is left out.
#
#   bench/statements.sh [--transactions N] [--runs N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
runs=5
n=10000
while [ $# -gt 0 ]; do
  case "$1" in
    --transactions) n=$2; shift ;;
    --runs) runs=$2; shift ;;
  esac
  shift
done
bin=$top/build/bin
out=$here/out
mkdir -p "$out"
[ -x "$bin/bench_statements" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
"$bin/bench_statements" --transactions "$n" --runs "$runs" --out "$out" | tee "$out/statements.txt"
xml=$(awk '/^xml_file/ {print $2}' "$out/statements.txt")
/usr/bin/python3 - "$xml" "$runs" <<'PY'
import statistics, sys, time
import xml.etree.ElementTree as ET
path, runs = sys.argv[1], int(sys.argv[2])
ms = []
for _ in range(runs):
    t = time.perf_counter()
    tree = ET.parse(path)
    n = len(tree.getroot().findall('.//STMTTRN'))
    ms.append((time.perf_counter() - t) * 1000)
print("baseline_python_xml_ms %.1f (%d transactions)" % (statistics.median(ms), n))
PY
