#!/usr/bin/env bash
# Autoplays many shots headless and checks that memory stops growing after warm-up and that the
# progress store is readable afterwards.
set -euo pipefail
bin=$1
shots=${2:-20000}
dir=$(mktemp -d -t oxbrine-soak-XXXXXX)
trap 'rm -rf "$dir"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

"$bin" --headless --autoplay --shots "$shots" --seed 11 --summary --data-dir "$dir" >"$dir/summary.json" 2>"$dir/stderr.log" &
pid=$!
samples=()
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] && samples+=("$rss")
  sleep 2
done
wait "$pid"
echo "summary: $(cat "$dir/summary.json")"

n=${#samples[@]}
if [ "$n" -ge 10 ]; then
  warm=${samples[$((n / 5))]}
  peak=$warm
  for ((i = n / 5; i < n; i++)); do [ "${samples[$i]}" -gt "$peak" ] && peak=${samples[$i]}; done
  growth=$((peak - warm))
  echo "rss after warm-up: ${warm} kB, peak later: ${peak} kB, growth: ${growth} kB over $n samples"
  # Allow some allocator noise, not steady growth.
  if [ "$growth" -gt $((warm / 5 + 16384)) ]; then
    echo "memory keeps growing after warm-up" >&2
    exit 1
  fi
fi

grep -q '"shots":'"$shots" "$dir/summary.json" || { echo "the run stopped early" >&2; exit 1; }
"$bin" --headless --frames 5 --summary --data-dir "$dir" >/dev/null || { echo "progress unreadable after the soak" >&2; exit 1; }
echo "soak passed"
