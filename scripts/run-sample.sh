#!/bin/sh
# Build the tool and rotate the sample PDF that ships with the project:
# pages 1 and 3 turned 90 degrees clockwise, written to build/sample/.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release --target OrvaneC >/dev/null

mkdir -p build/sample
cp samples/sample.pdf build/sample/sample.pdf
cd build/sample
rm -f sample-r.pdf
status=0
../release/OrvaneC sample.pdf /p1,3- /r90 || status=$?
if [ -f sample-r.pdf ]; then
  echo "Rotated: $(pwd)/sample-r.pdf"
else
  # a tool that can't rotate yet still shows what it takes
  ../release/OrvaneC
fi
exit $status
