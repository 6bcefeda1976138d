#!/usr/bin/env bash
# Builds the real-engine test game into OUT from the sources in this folder, with the kit's
# tools: the project file cut down from the kit's own test game, rooms from generated
# pictures, the scripts compiled against the header the plugin prints, all packed into
# OUT/game/game.ags next to the plugin, the sample model files, a model imported from
# assimp's test files and acsetup.cfg.
#
#   make_game.sh KIT OUT WIDTH HEIGHT DEPTH PLUGIN SOLIDAR MAKE_SAMPLES RIG_PICTURES
#
# DEPTH is 32 or 16. The game's rooms: 1 and 2 the screen's size, 3 twice as wide (scrolls).
set -euo pipefail
if [ $# -ne 9 ]; then
  sed -n 2,9p "$0" >&2
  exit 2
fi
kit=$1 out=$2 width=$3 height=$4 depth=$5 plugin=$6 solidar=$7 make_samples=$8 pictures=$9
here=$(cd "$(dirname "$0")" && pwd)
bin=$kit/bin
case $depth in
  32) colour_depth=TrueColor ;;
  16) colour_depth=HighColor ;;
  *) echo "make_game.sh: depth must be 32 or 16, not $depth" >&2; exit 2 ;;
esac

rm -rf "$out/src" "$out/game"
src=$out/src pack=$out/src/pack
mkdir -p "$pack" "$out/game"

# One view: ID NAME LOOPS FRAMES, every frame the kit's sprite 0 (the plugin re-points them).
view_xml() {
  echo "          <View>"
  echo "            <ID>$1</ID>"
  echo "            <Name>$2</Name>"
  echo "            <Loops>"
  for ((loop = 0; loop < $3; ++loop)); do
    echo "              <Loop>"
    echo "                <ID>$loop</ID>"
    echo "                <RunNextLoop>False</RunNextLoop>"
    echo "                <Frames>"
    for ((frame = 0; frame < $4; ++frame)); do
      echo "                  <ViewFrame>"
      echo "                    <Delay>0</Delay>"
      echo "                    <Flipped>False</Flipped>"
      echo "                    <ID>$frame</ID>"
      echo "                    <Image>0</Image>"
      echo "                    <Sound>0</Sound>"
      echo "                  </ViewFrame>"
    done
    echo "                </Frames>"
    echo "              </Loop>"
  done
  echo "            </Loops>"
  echo "          </View>"
}

# One character: ID SCRIPTNAME NORMAL SPEECH IDLE X Y
character_xml() {
  sed -e "s/@ID@/$1/" -e "s/@SCRIPTNAME@/$2/" -e "s/@NAME@/${2#c}/" -e "s/@NORMAL@/$3/" \
      -e "s/@SPEECH@/$4/" -e "s/@IDLE@/$5/" -e "s/@X@/$6/" -e "s/@Y@/$7/" "$here/project/character.xml"
}

# The sections this game replaces, each in a file named after its element.
parts=$src/parts
mkdir -p "$parts"
{
  echo "    <Views>"
  echo "      <ViewFolder Name=\"Default\">"
  echo "        <SubFolders />"
  echo "        <Views>"
  view_xml 1 VHERO 8 4
  view_xml 2 VHEROTALK 8 1
  view_xml 3 VHEROIDLE 8 1
  view_xml 4 VHEROEXTRA 8 1
  view_xml 5 VOTHER 8 4
  view_xml 6 VOTHERTALK 8 1
  view_xml 7 VOTHERIDLE 8 1
  view_xml 8 VOTHEREXTRA 8 1
  echo "        </Views>"
  echo "      </ViewFolder>"
  echo "    </Views>"
} >"$parts/Views"
{
  echo "    <Characters>"
  echo "      <CharacterFolder Name=\"Main\">"
  echo "        <SubFolders />"
  echo "        <Characters>"
  # Positions are the screen's pixels at every resolution (low-resolution coordinates off).
  character_xml 0 cHero 1 2 3 $((width / 2)) $((height * 3 / 4))
  character_xml 1 cOther 5 6 7 $((width / 4)) $((height * 3 / 4))
  echo "        </Characters>"
  echo "      </CharacterFolder>"
  echo "    </Characters>"
} >"$parts/Characters"
{
  echo "    <Rooms>"
  echo "      <UnloadedRoomFolder Name=\"Main\">"
  echo "        <SubFolders />"
  echo "        <UnloadedRooms>"
  for room in 1 2 3; do
    echo "          <UnloadedRoom>"
    echo "            <Description xml:space=\"preserve\">room $room</Description>"
    echo "            <Number>$room</Number>"
    echo "          </UnloadedRoom>"
  done
  echo "        </UnloadedRooms>"
  echo "      </UnloadedRoomFolder>"
  echo "    </Rooms>"
} >"$parts/Rooms"
{
  echo "    <Scripts>"
  echo "      <ScriptFolder Name=\"Main\">"
  echo "        <SubFolders />"
  echo "        <ScriptAndHeaders>"
  sed -e "s/@NAME@/GlobalScript/" -e "s/@KEY@/764688079/" "$here/project/script.xml"
  echo "        </ScriptAndHeaders>"
  echo "      </ScriptFolder>"
  echo "    </Scripts>"
} >"$parts/Scripts"
cat >"$parts/Plugins" <<'XML'
    <Plugins>
      <Plugin>
        <FileName>agssolidar.dll</FileName>
        <Data></Data>
      </Plugin>
    </Plugins>
XML
empty_folder() {  # ELEMENT FOLDER-ELEMENT INNER-ELEMENT
  printf '    <%s>\n      <%s Name="Main">\n        <SubFolders />\n        <%s />\n      </%s>\n    </%s>\n' \
    "$1" "$2" "$3" "$2" "$1" >"$parts/$1"
}
empty_folder GUIs GUIFolder GUIs
empty_folder InventoryItems InventoryItemFolder InventoryItems
empty_folder Dialogs DialogFolder Dialogs
empty_folder AudioClips AudioClipFolder AudioClips
printf '    <GlobalVariables>\n      <Variables />\n    </GlobalVariables>\n' >"$parts/GlobalVariables"

# The kit's project with those sections replaced (each sits at four spaces' indent inside
# <Game>) and the screen set.
awk -v parts="$parts" -v res="$width,$height" -v depth="$colour_depth" '
  skipping { if ($0 ~ "^    </" skipping ">") skipping = ""; next }
  match($0, /^    <[A-Za-z]+( \/)?>$/) {
    name = $0; sub(/^    </, "", name); sub(/( \/)?>$/, "", name)
    file = parts "/" name
    if ((getline line < file) > 0) {
      print line
      while ((getline line < file) > 0) print line
      close(file)
      if ($0 !~ /\/>$/) skipping = name
      next
    }
  }
  /^      <CustomResolution>/ { print "      <CustomResolution>" res "</CustomResolution>"; next }
  /^      <ColorDepth>/ { print "      <ColorDepth>" depth "</ColorDepth>"; next }
  { print }
' "$kit/game/Game.agf" >"$src/Game.agf"
for section in "$parts"/*; do
  grep -q "^    <$(basename "$section")>" "$src/Game.agf" ||
    { echo "make_game.sh: the kit's project has no <$(basename "$section")> section" >&2; exit 1; }
done

"$bin/agf2dta" "$src/Game.agf" "$pack/game28.dta" >"$src/agf2dta.log"
"$bin/agfexport" autoash "$src/Game.agf" "$src/_AutoGenerated.ash" >"$src/agfexport.log"
"$solidar" header >"$src/solidar.ash"
cp "$here/game/GlobalScript.ash" "$here/game/GlobalScript.asc" "$src/"
headers=$kit/script/agsdefns.sh:$src/_AutoGenerated.ash:$src/solidar.ash:$src/GlobalScript.ash
"$bin/agscc" -H "$headers" "$src/GlobalScript.asc" -o "$pack/GlobalScript.o" >"$src/agscc.log" 2>&1 ||
  { cat "$src/agscc.log" >&2; exit 1; }

# Rooms: colour and the room's width in screens.
room() {  # NUMBER R G B SCREENS [striped]
  local dir=$src/room$1 room_width=$((width * $5))
  mkdir -p "$dir"
  "$pictures" room "$dir" "$room_width" "$height" "$2" "$3" "$4" $((height * 11 / 20)) ${6:-}
  "$bin/crmpak" -c "$dir/room$1.crm" back0 "$dir/back.png" mask-walkarea "$dir/walk.bmp" \
    mask-hotspot "$dir/hot.bmp" mask-region "$dir/reg.bmp" mask-walkbehind "$dir/wb.bmp" >"$dir/crmpak.log"
  # crmpak -c leaves the room 320x200 whatever the background's size.
  [ "$room_width x $height" = "320 x 200" ] || "$pictures" room-size "$dir/room$1.crm" "$room_width" "$height"
  "$bin/crmpak" -e "$dir/room$1.crm" ash "$dir/room$1.ash" >>"$dir/crmpak.log"
  cp "$here/game/room$1.asc" "$dir/"
  "$bin/agscc" -H "$headers:$dir/room$1.ash" "$dir/room$1.asc" -o "$dir/room$1.o" >"$dir/agscc.log" 2>&1 ||
    { cat "$dir/agscc.log" >&2; exit 1; }
  "$bin/crmpak" -i "$dir/room$1.crm" script "$dir/room$1.o" >>"$dir/crmpak.log"
  cp "$dir/room$1.crm" "$pack/"
  cp "$dir/back.png" "$out/game/room$1.png"  # for the stand-in's scenes
}
# Colours exact at 16 bits too (red and blue in steps of 8, green of 4).
room 1 64 96 128 1
room 2 96 128 64 1
room 3 128 64 96 2 striped

cp "$kit/game/acsprset.spr" "$kit/game/sprindex.dat" "$kit/game"/AGSFNT*.WFN "$pack/"
"$bin/agspak" -c "$out/game/game.ags" "$pack" >"$src/agspak.log"
cp "$plugin" "$out/game/libagssolidar.so"
"$make_samples" "$out/game" >/dev/null
# A rigged character of another format, imported as the guide tells, its walk kept by name.
"$solidar" import /usr/share/assimp/models/X/Testwuson.X -o "$out/game/wuson.ms3d" --height 60 --clip Wuson_Walk \
  --in-place --no-sheet >"$src/import.log" 2>&1 || { cat "$src/import.log" >&2; exit 1; }
printf '[graphics]\ndriver=Software\nwindowed=1\n[sound]\nenabled=0\n' >"$out/game/acsetup.cfg"
