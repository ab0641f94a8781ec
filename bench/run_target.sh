# Sourced by the bench/<name> scripts: builds the one benchmark program (with the same
# configuration as ./scripts/build) and runs it with the script's arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/node_env"
build="${QUORVANE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "bench_$bench_name" >/dev/null
cd "$root"
exec "$build/bench/bench_$bench_name" "$@"
