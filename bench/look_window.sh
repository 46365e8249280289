#!/usr/bin/env bash
# Measures the window's CPU over the whole show in each look beside the flat look's: mode6
# playing the show live in a window under Xvfb (1280x1024, so the window is 640x480), its
# user+system CPU to the millisecond (bash's time), the looks taking turns round after round.
# Prints one table with the medians and the least of the runs, and each look's ratio to
# flat. Given a second build (another commit's, built alike), its runs take turns with these
# and have their own rows.
#
#   bench/look_window.sh [BUILD_DIR [BEFORE_BUILD_DIR]]   default: build; LOOK_RUNS=N rounds (3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${LOOK_RUNS:-3}
builds=("$(realpath "$build/mode6")")
names=("now")
if [ -n "${2:-}" ]; then
  builds+=("$(realpath "$2/mode6")")
  names+=("before")
fi
art=$(realpath art)
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

looks=("flat" "crt" "crt-green")
options() {
  case $1 in
  flat) echo "--look flat" ;;
  crt) echo "--look crt" ;;
  crt-green) echo "--look crt --monitor green" ;;
  esac
}

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 number <"$work/display" || { echo "look_window.sh: Xvfb did not start" >&2; exit 1; }

TIMEFORMAT='%3U %3S'
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq "$runs"); do
  for look in "${looks[@]}"; do
    for b in "${!builds[@]}"; do
      # shellcheck disable=SC2046
      { time DISPLAY=":$number" "${builds[$b]}" --display window -C "$art" $(options "$look") \
        2>/dev/null; } 2>"$work/time"
      awk '{ print $1 + $2 }' "$work/time" >>"$work/${names[$b]}-$look.cpu"
    done
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
least() { sort -g | head -1; }
echo "Load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs."
echo
echo "| window, 640×480 | build | CPU, median of $runs | least | beside its flat |"
echo "|---|---|---|---|---|"
for look in "${looks[@]}"; do
  for name in "${names[@]}"; do
    flat=$(median <"$work/$name-flat.cpu")
    cpu=$(median <"$work/$name-$look.cpu")
    awk -v b="$name" -v c="$cpu" -v l="$(least <"$work/$name-$look.cpu")" -v f="$flat" -v o="$(options "$look")" \
      'BEGIN { printf "| `%s` | %s | %.3f s | %.3f s | %.2f× |\n", o, b, c, l, c / f }'
  done
done
