#!/usr/bin/env bash
# Install tests. The install step installs the whole build into WORK/prefix;
# the other steps use that prefix as a user and a developer would, each with
# a fresh HOME and no XDG or FOLIO_HOME settings of the caller.
#
#   install_test.sh STEP BUILD_DIR WORK_DIR LIBDIR SOURCE_DIR [SANITIZE]
#   STEP: install | layout | programs | consumer-cmake | consumer-pkgconfig | desktop
set -euo pipefail
step=$1 build=$2 work=$3 libdir=$4 source=$5 sanitize=${6:-OFF}
prefix=$work/prefix
fixture=$source/tests/fixtures/kit/jpeg_200dpi.jpg
checks=0

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || fail "$what"
  checks=$((checks + 1))
}
fresh_home() { mktemp -d "$work/home.XXXXXX"; }
# Runs a command as a user with HOME=$1 and nothing else of the caller's setup.
as_user() {
  local home=$1
  shift
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} "$@"
}
manifest() { (cd "$prefix" && find . -printf '%y %m %p %l\n' | sort && find . -type f -exec sha256sum {} + | sort); }
picture_size() { identify -format '%wx%h' "$1"; }

case $step in
install)
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log"
  manifest >"$work/manifest.txt"
  check "install wrote files" test -s "$work/manifest.txt"
  ;;

layout)
  cd "$prefix"
  for lib in foliocore picseal scanwrap picgate pixmill; do
    check "lib$lib link name" test -L "$libdir/lib$lib.so"
    check "lib$lib SONAME" bash -c "readelf -d $libdir/lib$lib.so.0 | grep -q 'SONAME.*\\[lib$lib.so.0\\]'"
    # Nothing of the build folder may stay in an installed library's search path.
    check "lib$lib RUNPATH" bash -c "! readelf -d $libdir/lib$lib.so.0 | grep -q '$build'"
  done
  check "public headers only" test "$(cd include/folio && ls | sort | tr '\n' ' ')" = \
    "handle.h picgate.h picseal.h pixmill.h scanwrap.h "
  for header in include/folio/*.h; do
    name=${header#include/}
    cflags=-I$prefix/include
    check "$name stands alone in C" bash -c "echo '#include <$name>' | cc -std=c11 -Wall -Werror $cflags -fsyntax-only -x c -"
    check "$name stands alone in C++" bash -c "echo '#include <$name>' | c++ -std=c++17 -Wall -Werror $cflags -fsyntax-only -x c++ -"
  done
  for pc in folio-core folio-picseal folio-scanwrap folio-picgate folio-pixmill; do
    check "$pc.pc" test -f "$libdir/pkgconfig/$pc.pc"
  done
  check "CMake package" test -f "$libdir/cmake/Folio/FolioConfig.cmake" -a -f "$libdir/cmake/Folio/FolioTargets.cmake"
  check "programs" test -x bin/picseal -a -x bin/pixmill -a -x bin/picdesk
  for program in bin/*; do
    check "$program has a manual page" test -f "share/man/man1/${program#bin/}.1.gz"
  done
  check "watermark in share/folio" test -f share/folio/orvane.jpg
  check "docs and licence" test -f share/doc/folio/README.md -a -f share/doc/folio/copyright
  check "no module folder files beside the libraries" bash -c "! ls $libdir | grep -Eq '^(orvane.jpg|config.ini|temp|print)$'"
  ;;

programs)
  home=$(fresh_home)
  # The cipher tool: a round trip through the installed library.
  as_user "$home" "$prefix/bin/picseal" encrypt "$fixture" "$home/page.enc"
  as_user "$home" "$prefix/bin/picseal" decrypt "$home/page.enc" "$home/page.jpg"
  check "picseal round trip" cmp -s "$fixture" "$home/page.jpg"
  check "picseal enciphers" bash -c "! cmp -s '$fixture' '$home/page.enc'"
  info=$(as_user "$home" "$prefix/bin/pixmill" info "$fixture")
  size=$(picture_size "$fixture")
  check "pixmill info gives the width" grep -qx "width ${size%x*}" <<<"$info"
  check "pixmill info gives the height" grep -qx "height ${size#*x}" <<<"$info"

  # The module folder of the installed toolset: the user's working folder,
  # seeded from share/folio on first use, never the library folder.
  probe() { as_user "$1" LD_LIBRARY_PATH="$prefix/$libdir" "${@:2}" "$build/bin/module_folder_probe"; }
  out=$(probe "$home")
  check "installed libfoliocore knows it is installed" grep -q '^tree=installed$' <<<"$out"
  check "module folder in ~/.local/share/folio ($out)" grep -qx "module=$home/.local/share/folio" <<<"$out"
  check "watermark seeded" cmp -s "$prefix/share/folio/orvane.jpg" "$home/.local/share/folio/orvane.jpg"
  echo "changed by the user" >"$home/.local/share/folio/orvane.jpg"
  probe "$home" >/dev/null
  check "a seeded file is never overwritten" grep -q "changed by the user" "$home/.local/share/folio/orvane.jpg"
  out=$(probe "$home" XDG_DATA_HOME="$home/data")
  check "XDG_DATA_HOME is honoured" grep -qx "module=$home/data/folio" <<<"$out"
  check "seeded there too" test -f "$home/data/folio/orvane.jpg"
  out=$(probe "$home" FOLIO_HOME="$home/folio-home")
  check "FOLIO_HOME wins" grep -qx "module=$home/folio-home" <<<"$out"
  if [ -x "$prefix/bin/folioview" ]; then
    # The installed viewer saves a record from the installed sample server.
    home=$(fresh_home)
    log=$home/imaged.log
    env -i PATH=/usr/bin:/bin HOME="$home" "$prefix/bin/folio-imaged" --root "$build/samples/documents" \
      --port 0 --bind 127.0.0.1 >"$log" 2>&1 &
    server=$!
    trap 'kill $server 2>/dev/null || true' EXIT
    for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.1; done
    port=$(head -n1 "$log" | sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\).*|\1|p')
    check "sample server port" test -n "$port"
    as_user "$home" "$prefix/bin/folioview" --save-to "$home/saved" "http://127.0.0.1:$port/folio_1001" \
      >"$home/save.log" 2>&1 || fail "folioview --save-to: $(cat "$home/save.log")"
    # A folioview: link names the record on the configured server, and nothing else.
    printf '[ConfigInfo]\r\nUrlLink=http://127.0.0.1:%s/folio\r\n' "$port" >"$home/.local/share/folio/config.ini"
    as_user "$home" "$prefix/bin/folioview" --save-to "$home/linked" --url "folioview://1001/" >"$home/link.log" 2>&1 ||
      fail "folioview --url: $(cat "$home/link.log")"
    check "a link opens its record" bash -c "ls '$home/linked' | grep -q '\.jpg$'"
    for link in "folioview:--home=$home/evil" "folioview:%2D%2Dhome%20$home/evil" "folioview:..%2F..%2Fevil" \
      "folioview:http://127.0.0.1:$port/folio_1001" "folioview:1001%0A--home" "folioview:10%G1" \
      "folioview:$(printf '7%.0s' {1..5000})"; do
      status=0
      as_user "$home" "$prefix/bin/folioview" --save-to "$home/refused" --url "$link" >"$home/refused.log" 2>&1 || status=$?
      check "link refused with a message: ${link:0:60}" test $status = 2 -a ! -e "$home/refused" -a ! -e "$home/evil"
      check "the message says why" grep -q "link refused" "$home/refused.log"
    done
    if [ -x "$prefix/bin/foliofetch" ]; then
      # A foliofetch: link gives the download list; folders stay below the root.
      as_user "$home" "$prefix/bin/foliofetch" --no-window --root "$home/downloads/" \
        --url "foliofetch:2009~~A01~~1001~~~~end~~~~" >"$home/fetch.log" 2>&1 || fail "foliofetch --url: $(cat "$home/fetch.log")"
      check "a foliofetch: link downloads its record" bash -c "find '$home/downloads/2009/A01' -name '*.jpg' | grep -q ."
      for link in "foliofetch:..~~..~~1001~~~~end~~~~" "foliofetch:%2E%2E~~1001~~~~end~~~~" \
        "foliofetch:--home~~~~end~~~~" "foliofetch:a%2Fb~~1001~~~~end~~~~"; do
        status=0
        as_user "$home" "$prefix/bin/foliofetch" --no-window --root "$home/refused/" --url "$link" \
          >"$home/refused.log" 2>&1 || status=$?
        check "foliofetch refuses ${link:0:50}" test $status = 64 -a ! -e "$home/refused"
        check "foliofetch says why" grep -q "link refused" "$home/refused.log"
      done
    fi
    kill $server
    wait $server 2>/dev/null || true
    trap - EXIT
    check "folioview saved JPEG pages" bash -c "ls '$home/saved' | grep -q '\.jpg$'"
    check "the saved page is a JPEG" bash -c "identify -format %m \"\$(ls -d '$home'/saved/*.jpg | head -n1)\" | grep -qx JPEG"
    check "config.ini in the user's folder" test -f "$home/.local/share/folio/config.ini"
    check "watermark seeded for folioview" test -f "$home/.local/share/folio/orvane.jpg"
  fi
  out=$(as_user "$home" "$build/bin/module_folder_probe")
  check "the build tree keeps its bin/ folder" grep -qx "module=$(realpath "$build/bin")" <<<"$out"
  check "even as root, nothing is written under the prefix" test "$(manifest)" = "$(cat "$work/manifest.txt")"
  ;;

consumer-cmake | consumer-pkgconfig)
  home=$(fresh_home)
  out=$work/$step
  rm -rf "$out"
  mkdir -p "$out"
  flags=""
  [ "$sanitize" = ON ] && flags="-fsanitize=address,undefined"
  if [ "$step" = consumer-cmake ]; then
    cmake -S "$source/examples/consumer" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS="$flags" >"$out/configure.log"
    cmake --build "$out" >"$out/build.log"
  else
    check "pkg-config version" test "$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --modversion folio-pixmill)" = 0.1
    PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig make -s -C "$source/examples/consumer" OUT="$out/folio-consumer" \
      CFLAGS="-O2 -Wall -Wextra -Werror $flags" >"$out/build.log"
  fi
  as_user "$home" "$prefix/bin/picseal" encrypt "$fixture" "$home/page.enc"
  as_user "$home" LD_LIBRARY_PATH="$prefix/$libdir" "$out/folio-consumer" "$home/page.enc" "$home/small.jpg" 40 30 \
    >"$out/run.log"
  check "consumer wrote a 40 x 30 JPEG" test "$(picture_size "$home/small.jpg")" = 40x30
  check "consumer reported its result" grep -q "wrote $home/small.jpg (40 x 30)" "$out/run.log"
  ;;

desktop)
  entries=("$source"/packaging/desktop/*.desktop)
  for entry in "${entries[@]}" "$prefix"/share/applications/*.desktop; do
    check "$(basename "$entry") is valid" desktop-file-validate "$entry"
  done
  for icon in "$prefix"/share/applications/*.desktop; do
    name=$(basename "$icon" .desktop)
    check "$name has its icon" test -f "$prefix/share/icons/hicolor/scalable/apps/$name.svg"
  done
  # Register the entries for one user only and ask which program opens the links.
  home=$(fresh_home)
  mkdir -p "$home/data/applications" "$home/empty"
  cp "${entries[@]}" "$home/data/applications/"
  as_user "$home" update-desktop-database "$home/data/applications"
  xdg() { as_user "$home" XDG_DATA_HOME="$home/data" XDG_DATA_DIRS="$home/empty" XDG_CONFIG_DIRS="$home/empty" xdg-mime "$@"; }
  check "folioview: links open folioview" test "$(xdg query default x-scheme-handler/folioview)" = folioview.desktop
  check "foliofetch: links open foliofetch" test "$(xdg query default x-scheme-handler/foliofetch)" = foliofetch.desktop
  check "the link is handed over through --url" grep -qx 'Exec=folioview --url %u' "$home/data/applications/folioview.desktop"
  ;;
*)
  fail "unknown step $step"
  ;;
esac
echo "$step: $checks checks passed"
