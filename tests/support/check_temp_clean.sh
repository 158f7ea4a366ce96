#!/usr/bin/env bash
# Runs the suite of a build folder twice in each of two settings and fails
# when a run fails or leaves anything in the temporary folder: TMPDIR at a
# fresh folder with the platform's folders unset, then with the platform's
# folders set beside it as scripts/test sets them. Run as root, it first moves into a mount namespace
# of its own with an empty /tmp, so files written to /tmp by name are seen
# too; otherwise only TMPDIR and the platform's folders are checked.
#   tests/support/check_temp_clean.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
if [ "$(id -u)" = 0 ] && [ -z "${RUKALDO_CLEAN_TMP_INNER:-}" ] && command -v unshare >/dev/null; then
  exec env RUKALDO_CLEAN_TMP_INNER=1 unshare -m --propagation private \
    bash -c 'mount -t tmpfs tmpfs /tmp && exec "$0" "$1"' "$0" "$build"
fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset XDG_RUNTIME_DIR
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
status=0
for mode in unset set; do
  export TMPDIR=$root/tmp
  mkdir -p "$TMPDIR"
  if [ $mode = set ]; then
    export HOST_RUNTIME_DIR=$(mktemp -d "$root/runtime-XXXXXX")
    export HOST_REGISTRY_DIR=$(mktemp -d "$root/registry-XXXXXX")
  else
    unset HOST_RUNTIME_DIR HOST_REGISTRY_DIR
  fi
  for run in 1 2; do
    ctest --test-dir "$build" -j "$(nproc)" --timeout 120 --output-on-failure >"$root/ctest.log" 2>&1 ||
      { tail -n 30 "$root/ctest.log"; status=1; }
    left=$( (find "$TMPDIR" -mindepth 1
             [ -n "${RUKALDO_CLEAN_TMP_INNER:-}" ] && find /tmp -mindepth 1 -maxdepth 1 ! -path "$root"
             [ $mode = set ] && find "$HOST_RUNTIME_DIR" "$HOST_REGISTRY_DIR" -mindepth 1) 2>/dev/null || true)
    if [ -n "$left" ]; then
      echo "platform folders $mode, run $run left:"; echo "$left" | head -n 20; status=1
    else
      echo "platform folders $mode, run $run: nothing left"
    fi
  done
  [ $mode = set ] && rm -rf "$HOST_RUNTIME_DIR" "$HOST_REGISTRY_DIR"
  unset TMPDIR
done
exit $status
