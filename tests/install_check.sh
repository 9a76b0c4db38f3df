#!/usr/bin/env bash
# The installed tree and the Debian package of a build tree, as a user gets
# them: installed into a temporary prefix and run from there, the man page
# formatted without a warning, the completion asked as bash asks it, and the
# package built with cpack, its declared dependencies and contents read back
# and its files unpacked and run; and no test double in the program or its
# module. Nothing outside the temporary directory is
# touched. Usage: install_check.sh BUILD_DIR VERSION
set -euo pipefail

build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_status STATUS COMMAND...: runs COMMAND with its output in $work/out.
expect_status() {
  local wanted=$1
  shift
  local status=0
  "$@" >"$work/out" 2>&1 </dev/null || status=$?
  if [[ $status != "$wanted" ]]; then
    fail "$* ended with $status, not $wanted: $(cat "$work/out")"
  fi
}

# A tree as installed under a prefix: runs its program, its man page and
# its completion.
check_tree() {
  local root=$1 what=$2
  local program=$root/bin/pagima
  for file in bin/pagima lib/pagima/pagima-window.so share/man/man1/pagima.1 \
    share/applications/pagima.desktop share/icons/hicolor/scalable/apps/pagima.svg \
    share/bash-completion/completions/pagima; do
    [[ -f $root/$file ]] || fail "$what has no $file"
  done

  expect_status 0 "$program" --version
  [[ $(cat "$work/out") == "PAGIMA $version" ]] || fail "$what: --version said $(cat "$work/out")"

  local texts=$work/texts-$what
  mkdir -p "$texts"
  printf 'Hello\r\nworld\r\n' >"$texts/letter.txt"
  expect_status 0 bash -c "cd '$texts' && '$program' /D letter.txt"
  [[ -s $texts/letter.pcx ]] || fail "$what: the batch run wrote no picture"

  # The window module is found from the installed program: without a display
  # the reason is the window's own, not a missing module.
  expect_status 4 env -u DISPLAY -u WAYLAND_DISPLAY "$program" letter.txt
  grep -q 'neither DISPLAY nor WAYLAND_DISPLAY is set' "$work/out" ||
    fail "$what: the dialogue did not reach its window module: $(cat "$work/out")"

  # man -l formats with groff; any warning is a fault of the page.
  local warnings
  warnings=$(groff -man -ww -z "$root/share/man/man1/pagima.1" 2>&1) || fail "$what: groff failed"
  [[ -z $warnings ]] || fail "$what: groff warns about the man page: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION MODES "NAMES, MASKS" "LINE ENDS AND LIMITS" "THE DIALOGUE" \
    "EXIT STATUS" "READING THE PICTURES" EXAMPLES "SEE ALSO"; do
    grep -q "^\.SH \"\?$section" "$root/share/man/man1/pagima.1" || fail "$what: the man page has no $section"
  done

  grep -q '^Exec=pagima$' "$root/share/applications/pagima.desktop" || fail "$what: the desktop entry runs no pagima"
  grep -q '^<svg ' "$root/share/icons/hicolor/scalable/apps/pagima.svg" || fail "$what: the icon is not SVG"

  # The completion: switches first, then file names after a switch.
  local completion=$root/share/bash-completion/completions/pagima
  local answer
  answer=$(cd "$texts" && bash -c '
    source "$1"
    # The answers in order, one line for each question.
    ask() {
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _pagima
      local IFS=$'"'"'\n'"'"'
      sort <<<"${COMPREPLY[*]}" | paste -sd " "
    }
    ask pagima /
    ask pagima --v
    ask pagima /k
    ask pagima /D let
    ask pagima /u let
    ask pagima letter.txt ""
  ' completion "$completion")
  local expected
  expected=$(printf '%s\n' "/? /D /K /U /W" "--version" "/K" "letter.pcx letter.txt" "letter.pcx letter.txt" "")
  [[ $answer == "$expected" ]] || fail "$what: the completion gave"$'\n'"$answer"$'\n'"instead of"$'\n'"$expected"
}

# No test double in what is shipped: the classes of tests/doubles/ are
# looked for among the symbols of the program and its window module, as
# built (the package strips them). Symbols of the program's own classes
# prove that there are symbols to read.
doubles=$(sed -n 's/^class \([A-Za-z0-9_]*\).*/\1/p' "$(dirname "$0")"/doubles/*.h | sort -u)
[[ -n $doubles ]] || fail "no test double found in tests/doubles"
for shipped in "$build/pagima" "$build/pagima-window.so"; do
  [[ -f $shipped ]] || continue
  symbols=$(nm -C "$shipped")
  grep -q 'pagima::' <<<"$symbols" || fail "$shipped shows no symbols to look into"
  for double in $doubles; do
    if grep -q "pagima::$double\b" <<<"$symbols"; then
      fail "$shipped holds the test double $double"
    fi
  done
done

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}
check_tree "$work/prefix" installed

# The package: built from the same tree, its control fields and contents
# read back, then unpacked and run as the installed tree was.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
}
deb=$(ls "$work"/package/pagima_"$version"_*.deb 2>/dev/null | head -n 1)
if [[ -z $deb ]]; then
  fail "cpack made no pagima_${version}_*.deb"
else
  info=$(dpkg-deb -I "$deb")
  depends=$(grep '^ Depends:' <<<"$info" || true)
  for library in libc6 libstdc++6 libsdl2-2.0-0; do
    grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
  done
  grep -q '^ Package: pagima$' <<<"$info" || fail "the package is not called pagima"
  contents=$(dpkg-deb -c "$deb")
  for file in ./usr/bin/pagima ./usr/lib/pagima/pagima-window.so ./usr/share/man/man1/pagima.1 \
    ./usr/share/applications/pagima.desktop ./usr/share/icons/hicolor/scalable/apps/pagima.svg \
    ./usr/share/bash-completion/completions/pagima; do
    grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
  done
  dpkg-deb -x "$deb" "$work/unpacked"
  check_tree "$work/unpacked/usr" packaged
fi

if ((failures > 0)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "installed tree and package: all checks passed"
