#!/usr/bin/env bash
# Prints the AGS kit the real-engine tests run: SOLIDAR_AGS_KIT, else shared/ags-kit beside
# this repository, else beside the repository it was cloned from or, when that is a
# worktree, beside the repository of the worktree (a clone made elsewhere, as CI's, still
# finds the kit of the checkout it came from). Prints the first candidate
# when none exists, so that the tests fail naming it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${SOLIDAR_AGS_KIT:-}" ]; then
  echo "$SOLIDAR_AGS_KIT"
  exit 0
fi
candidates=("$(cd .. && pwd)/shared/ags-kit")
origin=$(git remote get-url origin 2>/dev/null || true)
if [ -n "$origin" ] && [ -d "$origin" ]; then
  candidates+=("$(cd "$origin/.." && pwd)/shared/ags-kit")
  # An origin that is a worktree of another repository: beside that repository.
  common=$(git -C "$origin" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  if [ -n "$common" ] && [ -d "$common/../.." ]; then
    candidates+=("$(cd "$common/../.." && pwd)/shared/ags-kit")
  fi
fi
for kit in "${candidates[@]}"; do
  if [ -x "$kit/bin/ags" ]; then
    echo "$kit"
    exit 0
  fi
done
echo "${candidates[0]}"
