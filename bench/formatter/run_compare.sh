#!/usr/bin/env bash
# Formats one generated 1 MB SQL script (a few thousand mixed statements) with our formatter,
# python3-sqlparse (format(reindent=True, keyword_case='upper')) and pgformatter, and prints the
# times side by side with their ratios to ours.
#
# usage: bench/formatter/run_compare.sh [SIZE_BYTES]
# The harness is rebuilt in Release in build/bench (ORVANTA_BENCH_BUILD_DIR overrides it) at every
# run, so the figures are never those of a stale binary. The script and the three outputs live in a temporary folder, removed at the end
# unless KEEP=1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
size=${1:-1048576}

build=${ORVANTA_BENCH_BUILD_DIR:-$root/build/bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_SANITIZE=OFF -DORVANTA_BENCH=ON >/dev/null
cmake --build "$build" --target SqlSliceBench -j "${ORVANTA_BENCH_JOBS:-4}" >/dev/null
harness=$build/bench/formatter/SqlSliceBench
command -v pg_format >/dev/null || { echo "pg_format missing: run scripts/install-deps" >&2; exit 1; }
/usr/bin/python3 -c 'import sqlparse' 2>/dev/null || { echo "python3-sqlparse missing: run scripts/install-deps" >&2; exit 1; }

tmp=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] && echo "files in $tmp" || trap 'rm -rf "$tmp"' EXIT
script="$tmp/script.sql"
/usr/bin/python3 "$here/gen_script.py" "$script" "$size"

ours=$("$harness" "$script" 5 --out "$tmp/ours.sql")

sqlparse_time=$(/usr/bin/python3 - "$script" "$tmp/sqlparse.sql" <<'PY'
import sys, time, sqlparse
text = open(sys.argv[1], encoding="utf-8").read()
start = time.perf_counter()
result = sqlparse.format(text, reindent=True, keyword_case="upper")
elapsed = time.perf_counter() - start
open(sys.argv[2], "w", encoding="utf-8").write(result)
print(f"{elapsed:.3f}")
PY
)

start=$(date +%s.%N)
pg_format -o "$tmp/pg_format.sql" "$script"
end=$(date +%s.%N)
pg_time=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
printf '%-34s %10s %10s %12s\n' "formatter" "seconds" "vs ours" "output bytes"
printf '%-34s %10.3f %10s %12s\n' "Orvanta SQLSlice (best of 5)" "$ours" "1.0" "$(wc -c <"$tmp/ours.sql")"
printf '%-34s %10.3f %10s %12s\n' "python3-sqlparse reindent, upper" "$sqlparse_time" "$(ratio "$sqlparse_time" "$ours")" "$(wc -c <"$tmp/sqlparse.sql")"
printf '%-34s %10.3f %10s %12s\n' "pgformatter (pg_format, process)" "$pg_time" "$(ratio "$pg_time" "$ours")" "$(wc -c <"$tmp/pg_format.sql")"
