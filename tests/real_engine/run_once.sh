#!/usr/bin/env bash
# tmp helper
set -e
o=/tmp/rig/$1; shift
./make_game.sh /work/shared/ags-kit $o "$@" /work/wt/rig/build-dev/libagssolidar.so /work/wt/rig/build-dev/solidar /work/wt/rig/build-dev/solidar_make_samples /work/wt/rig/build-dev/tests/real_engine/rig_pictures
cd $o/game && rm -rf ../user && mkdir ../user && time SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 /work/shared/ags-kit/bin/ags --no-message-box --gfxdriver software --windowed --user-data-dir $o/user --log-stdout=all:debug . > ../run.log 2>&1; echo rc=$?
grep -a "Script :\|Error\|error" ../run.log
