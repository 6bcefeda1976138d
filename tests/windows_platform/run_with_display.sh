#!/usr/bin/env bash
# run_with_display.sh WINE WINESERVER PROGRAM ARGS...: runs a Windows program that opens
# windows under Wine on a display of its own (xvfb-run). Its Wine prefix (WINEPREFIX) must be
# one no other test uses: Wine binds a prefix's windows to the display of the first program
# started in it. The prefix's Wine server ends with the run, before its display does.
set -euo pipefail
wine=$1
wineserver=$2
shift 2
xvfb-run -a bash -c 'wineserver=$1; shift; "$@"; status=$?; "$wineserver" -k || true; exit $status' \
  run "$wineserver" "$wine" "$@"
