#!/usr/bin/env bash
# The installed tree and the Debian packages of a build tree, as a user gets
# them: installed into a temporary prefix and run from there, the man page
# formatted without a warning, the desktop entry validated, the completion
# asked as bash asks it, and the two packages (the program, and its window
# module) built with cpack, their declared dependencies and contents read
# back, lintian asked, and their files unpacked and run, the program first
# alone; and no test double in the program or its module. Nothing outside
# the temporary directory is touched.
# Usage: install_check.sh BUILD_DIR VERSION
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

# A tree as installed under a prefix: runs its program, its man page, its
# desktop entry and its completion. WINDOW says whether the window module
# is in the tree (yes) or left out, as the package pagima alone leaves it.
check_tree() {
  local root=$1 what=$2 window=$3
  local program=$root/bin/pagima
  local files=(bin/pagima share/man/man1/pagima.1.gz share/applications/pagima.desktop
    share/icons/hicolor/scalable/apps/pagima.svg share/bash-completion/completions/pagima
    share/doc/pagima/copyright share/doc/pagima/changelog.gz)
  [[ $window == yes ]] && files+=(lib/pagima/pagima-window.so)
  for file in "${files[@]}"; do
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
  # the reason is the window's own, not a missing module. Without the module
  # the line names the package that brings it.
  expect_status 4 env -u DISPLAY -u WAYLAND_DISPLAY "$program" letter.txt
  if [[ $window == yes ]]; then
    grep -q 'neither DISPLAY nor WAYLAND_DISPLAY is set' "$work/out" ||
      fail "$what: the dialogue did not reach its window module: $(cat "$work/out")"
  else
    grep -q "the package pagima-window is not installed: there is no $root/lib/pagima/pagima-window.so)" "$work/out" ||
      fail "$what: the line for a missing window module names no package: $(cat "$work/out")"
  fi

  # man -l formats with groff; any warning is a fault of the page.
  local page=$root/share/man/man1/pagima.1.gz warnings
  warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1) || fail "$what: groff failed"
  [[ -z $warnings ]] || fail "$what: groff warns about the man page: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION MODES "NAMES, MASKS" "LINE ENDS AND LIMITS" "THE DIALOGUE" \
    "EXIT STATUS" "READING THE PICTURES" EXAMPLES "SEE ALSO"; do
    gzip -dc "$page" | grep -q "^\.SH \"\?$section" || fail "$what: the man page has no $section"
  done
  # The changelog's latest entry is this release.
  gzip -dc "$root/share/doc/pagima/changelog.gz" | head -n 1 | grep -q "^pagima ($version) " ||
    fail "$what: the changelog does not begin with release $version"

  # The desktop entry: valid, in Russian too, and offered for plain texts,
  # whose name it hands to the program.
  local entry=$root/share/applications/pagima.desktop
  desktop-file-validate "$entry" >"$work/validate" 2>&1 || fail "$what: desktop-file-validate: $(cat "$work/validate")"
  [[ -s $work/validate ]] && fail "$what: desktop-file-validate warns: $(cat "$work/validate")"
  for line in '^Exec=pagima %f$' '^MimeType=text/plain;$' '^Name\[ru\]=.' '^Comment\[ru\]=.'; do
    grep -q "$line" "$entry" || fail "$what: the desktop entry has no line like $line"
  done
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
check_tree "$work/prefix" installed yes
[[ -f $work/prefix/share/doc/pagima-window/copyright ]] || fail "the installed tree has no pagima-window copyright"

# The packages: built from the same tree, their control fields and contents
# read back, lintian asked about them, then unpacked and run as the
# installed tree was: the program alone, then with its window.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
}

# check_package NAME FILES...: the package NAME exists, is called so and
# holds exactly FILES; its path is left in $deb.
check_package() {
  local name=$1
  shift
  deb=$(ls "$work"/package/"$name"_"$version"_*.deb 2>/dev/null | head -n 1)
  if [[ -z $deb ]]; then
    fail "cpack made no ${name}_${version}_*.deb"
    return 1
  fi
  [[ $(dpkg-deb -f "$deb" Package) == "$name" ]] || fail "$deb is not called $name"
  local held wanted
  held=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
  wanted=$(printf '%s\n' "$@" | sort)
  [[ $held == "$wanted" ]] || fail "$name holds"$'\n'"$held"$'\n'"instead of"$'\n'"$wanted"
}

# field PACKAGE FIELD: one control field of a package.
field() { dpkg-deb -f "$1" "$2"; }

program_deb=
window_deb=
if check_package pagima ./usr/bin/pagima ./usr/share/man/man1/pagima.1.gz \
  ./usr/share/applications/pagima.desktop ./usr/share/icons/hicolor/scalable/apps/pagima.svg \
  ./usr/share/bash-completion/completions/pagima ./usr/share/doc/pagima/copyright \
  ./usr/share/doc/pagima/changelog.gz; then
  program_deb=$deb
  # A batch machine needs neither SDL nor a display.
  depends=$(field "$deb" Depends)
  for library in libc6 libstdc++6; do
    grep -q "$library" <<<"$depends" || fail "pagima does not depend on $library: $depends"
  done
  grep -q 'libsdl2' <<<"$depends" && fail "pagima depends on SDL: $depends"
  [[ $(field "$deb" Recommends) == "pagima-window (= $version)" ]] ||
    fail "pagima does not recommend pagima-window: $(field "$deb" Recommends)"
fi
if check_package pagima-window ./usr/lib/pagima/pagima-window.so ./usr/share/doc/pagima-window/copyright \
  ./usr/share/doc/pagima-window/changelog.gz; then
  window_deb=$deb
  depends=$(field "$deb" Depends)
  for library in "pagima (= $version)" libsdl2-2.0-0; do
    grep -qF "$library" <<<"$depends" || fail "pagima-window does not depend on $library: $depends"
  done
fi

if [[ -n $program_deb && -n $window_deb ]]; then
  # Errors only: a warning of lintian is a matter of taste, an error breaks
  # a rule of the archive.
  if ! command -v lintian >/dev/null; then
    fail "lintian is not installed (apt-get install lintian)"
  else
    lintian --no-tag-display-limit "$program_deb" "$window_deb" >"$work/lintian" 2>&1
    grep -q '^E: ' "$work/lintian" && fail "lintian reports errors:"$'\n'"$(grep '^E: ' "$work/lintian")"
  fi
  dpkg-deb -x "$program_deb" "$work/unpacked"
  check_tree "$work/unpacked/usr" packaged-alone no
  dpkg-deb -x "$window_deb" "$work/unpacked"
  check_tree "$work/unpacked/usr" packaged yes
fi

if ((failures > 0)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "installed tree and package: all checks passed"
