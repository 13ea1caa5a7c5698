#!/bin/sh
# Install what is missing, then configure, build and test every preset:
# release, asan, win32 and win64 (the Windows programs under 32-bit and 64-bit
# Wine). Fails when any step of any preset fails.
set -u
cd "$(dirname "$0")/.."

scripts/install-deps.sh || exit 1

failed=""
for preset in release asan win32 win64; do
  echo "=== $preset"
  if cmake --preset "$preset" >/dev/null &&
     cmake --build --preset "$preset" &&
     ctest --preset "$preset"; then
    echo "=== $preset passed"
  else
    echo "=== $preset FAILED"
    failed="$failed $preset"
  fi
done

if [ -n "$failed" ]; then
  echo "failed presets:$failed"
  exit 1
fi
echo "all presets passed"
