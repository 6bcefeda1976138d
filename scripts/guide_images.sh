#!/usr/bin/env bash
# Makes the pictures of docs/guide.md again: writes the guide's scenes, runs its commands in
# a scratch folder holding the sample character, and copies the pictures the guide shows into
# docs/images/. JOBS sets the build's parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target solidar_tool solidar_make_samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The guide runs the tools from build/, as the build puts them.
mkdir -p "$work/bin"
ln -s "$PWD/build" "$work/build"
ln -s "$PWD/build/solidar" "$work/bin/solidar"
ln -s "$PWD/build/solidar_make_samples" "$work/bin/solidar_make_samples"
# Fenced blocks: "```json NAME" is a scene written to NAME, "```sh" lines are commands.
awk -v dir="$work" '
  /^```/ {
    if (open) { open = 0; next }
    open = 1; split(substr($0, 4), info, " "); kind = info[1]; name = info[2]; next
  }
  open && kind == "json" { print > (dir "/" name) }
  open && kind == "sh" { print > (dir "/commands.sh") }
' docs/guide.md
(cd "$work" && PATH="$work/bin:$PATH" bash -e commands.sh >/dev/null)
mkdir -p docs/images
grep -o '](images/[^)]*)' docs/guide.md | sed 's/^](//; s/)$//' | sort -u | while read -r image; do
  cp "$work/$image" "docs/$image"
  echo "docs/$image"
done
