#!/bin/sh
# Build the tool and rotate the sample PDF that ships with the project:
# pages 1 and 3 turned 90 degrees clockwise, written to build/sample/.
# Only what the tool needs is installed and built (no tests); arguments are
# passed on to CMake.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake -S . -B build/tool -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
cmake --build build/tool --target OrvaneC >/dev/null

mkdir -p build/sample
cp samples/sample.pdf build/sample/sample.pdf
cd build/sample
rm -f sample-r.pdf
status=0
../tool/OrvaneC sample.pdf /p1,3- /r90 || status=$?
if [ -f sample-r.pdf ]; then
  echo "Rotated: $(pwd)/sample-r.pdf"
else
  # a tool that can't rotate yet still shows what it takes
  ../tool/OrvaneC
fi
exit $status
