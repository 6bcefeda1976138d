#!/usr/bin/env bash
# The real-engine tests, one CTest test per call:
#   real_engine_test.sh game VARIANT WIDTH HEIGHT DEPTH PLUGIN   builds and runs the game
#   real_engine_test.sh checks VARIANT      every check the game's script logged passed
#   real_engine_test.sh stand_in VARIANT    its still shots match the stand-in engine's
#   real_engine_test.sh restore VARIANT     restored games show what the game never saved did
#   real_engine_test.sh header              the header the plugin prints compiles with agscc
# The environment names the kit (SOLIDAR_AGS_KIT), the output folder (RIG_OUT) and the tools
# (SOLIDAR_TOOL, SOLIDAR_MAKE_SAMPLES, RIG_PICTURES). A missing kit skips (exit 77) unless
# SOLIDAR_REQUIRE_AGS_KIT is ON, when it fails. RIG_PRELOAD is preloaded into the engine
# (the AddressSanitizer runtime for a sanitized plugin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command=${1:-}
kit=${SOLIDAR_AGS_KIT:-}

if [ -z "$kit" ] || [ ! -x "$kit/bin/ags" ]; then
  echo "the AGS kit is not at '${kit}' (set SOLIDAR_AGS_KIT to the kit's folder)" >&2
  case ${SOLIDAR_REQUIRE_AGS_KIT:-OFF} in
    ON | 1 | TRUE | true | YES | yes) exit 1 ;;
    *) exit 77 ;;
  esac
fi

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Runs the engine headless on the game in OUT/game; the plugin opens the game's files from
# the working folder, so it runs there.
run_engine() {  # OUT
  local out=$1 preload=${RIG_PRELOAD:-}
  rm -rf "$out/user"
  mkdir -p "$out/user"
  (cd "$out/game" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    timeout 120 env ${preload:+LD_PRELOAD=$preload} "$kit/bin/ags" --no-message-box --gfxdriver software --windowed \
    --user-data-dir "$out/user" --log-stdout=all:debug .) >"$out/engine.log" 2>&1
}

case $command in
  game)
    [ $# -eq 6 ] || fail "usage: game VARIANT WIDTH HEIGHT DEPTH PLUGIN"
    out=$RIG_OUT/$2
    rm -f "$out/engine.log"
    "$here/make_game.sh" "$kit" "$out" "$3" "$4" "$5" "$6" "$SOLIDAR_TOOL" "$SOLIDAR_MAKE_SAMPLES" "$RIG_PICTURES"
    status=0
    run_engine "$out" || status=$?
    grep -a "^Script : \|Error\|ERROR\|AddressSanitizer" "$out/engine.log" || true
    [ $status -eq 0 ] || fail "the engine ended with status $status (124: the time limit); log: $out/engine.log"
    grep -aq "Plugin 'agssolidar' loaded" "$out/engine.log" || fail "the engine did not load the plugin"
    ! grep -aq "ERROR: AddressSanitizer\|runtime error:" "$out/engine.log" || fail "the sanitizer reported a fault"
    grep -aq "^Script : done" "$out/engine.log" || fail "the game did not reach its end (it ended the game?)"
    ;;
  checks)
    log=$RIG_OUT/$2/engine.log
    [ -f "$log" ] || fail "no engine log: the game test did not run"
    grep -a "^Script : check .* FAILED" "$log" && fail "checks failed (above)"
    grep -aq "^Script : check .* ok" "$log" || fail "no check passed"
    grep -aq "^Script : done" "$log" || fail "the game did not reach its end"
    grep -ac "^Script : check .* ok" "$log"
    ;;
  stand_in)
    out=$RIG_OUT/$2
    size=$(sed -n 's/^ *<CustomResolution>\(.*\),\(.*\)<.*/\1 \2/p' "$out/src/Game.agf")
    read -r width height <<<"$size"
    depth=32
    grep -q "<ColorDepth>HighColor<" "$out/src/Game.agf" && depth=16
    # At 32 bits the engine blends the alpha of the picture's shadow pixels over the room
    # itself, rounding one step differently from the stand-in's blend: a channel may differ
    # by 1. At 16 bits the shadow is a pattern of opaque pixels and nothing is blended.
    tolerance=1
    [ $depth -eq 16 ] && tolerance=0
    bad=0
    for scene in "$here"/scenes/*.json; do
      name=$(basename "$scene" .json)
      shot=$out/user/s_$name.bmp
      [ -f "$shot" ] || { echo "$name: the game took no shot s_$name.bmp"; bad=1; continue; }
      "$RIG_PICTURES" scene "$scene" "$out/game/scene_$name.json" "$width" "$height" "$depth"
      "$SOLIDAR_TOOL" preview "$out/game/scene_$name.json" -o "$out/stand_in_$name.png" >/dev/null
      "$RIG_PICTURES" png "$shot" "$out/real_$name.png"
      echo -n "$name: "
      if ! "$RIG_PICTURES" compare "$shot" "$out/stand_in_$name.png" $tolerance 0 "$out/diff_$name.png"; then
        bad=1
        # What is left of the difference without the faults seen so far, to tell them apart.
        for options in --swap-red-blue "--second-down 1" "--swap-red-blue --second-down 1"; do
          echo -n "  with $options: "
          # shellcheck disable=SC2086
          "$RIG_PICTURES" compare $options "$shot" "$out/stand_in_$name.png" $tolerance 0 || true
        done
      fi
    done
    [ $bad -eq 0 ] || fail "the real engine's pictures differ from the stand-in's (real_*.png, stand_in_*.png, diff_*.png in $out)"
    ;;
  restore)
    out=$RIG_OUT/$2
    ls "$out"/user/p0_f*.bmp >/dev/null 2>&1 || fail "the game took no shots"
    bad=0 compared=0
    for restored in "$out"/user/p[123]_f*.bmp; do
      [ -f "$restored" ] || continue
      frame=${restored##*_f}
      never_saved=$out/user/p0_f$frame
      pass=$(basename "$restored" | cut -c2)
      compared=$((compared + 1))
      if ! result=$("$RIG_PICTURES" compare "$restored" "$never_saved" 0 0 "$out/restore_diff_p${pass}_f${frame%.bmp}.png"); then
        echo "pass $pass, frame ${frame%.bmp}: $result"
        bad=1
      fi
    done
    [ $compared -gt 0 ] || fail "no shots after a restore"
    # The engine restores its characters itself: where they differ across passes at the same
    # frame, the engine's restore is not frame for frame and the pictures cannot be either.
    log=$out/engine.log
    while read -r frame; do
      states=$(grep -a "^Script : state $frame " "$log" | sed -e 's/ p[0-9]:/:/' -e 's/ |.*//' | sort -u | wc -l)
      if [ "$states" -ne 1 ]; then
        echo "frame ${frame#f}: the engine's characters differ across passes:"
        grep -a "^Script : state $frame " "$log"
        bad=1
      fi
    done < <(grep -a "^Script : state " "$log" | awk '{print $4}' | sort -u)
    echo "$compared shots after restores compared"
    [ $bad -eq 0 ] || fail "restored games show other pictures than the game that was never saved"
    ;;
  header)
    out=$RIG_OUT/header
    mkdir -p "$out"
    "$SOLIDAR_TOOL" header >"$out/solidar.ash"
    "$kit/bin/agscc" -H "$kit/script/agsdefns.sh:$out/solidar.ash" "$here/header/every_member.asc" \
      -o "$out/every_member.o" >"$out/agscc.log" 2>&1 || { cat "$out/agscc.log"; fail "agscc rejects the header"; }
    ;;
  *)
    sed -n 2,12p "$0" >&2
    exit 2
    ;;
esac
