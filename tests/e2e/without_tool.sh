#!/bin/sh
# without_tool.sh TOOL SOURCE_DIR... -- PROGRAM...: the tests that need TOOL, on a machine
# that lacks it.
#
# The tests that need TOOL are those that begin with TIMBRIX_SKIP_WITHOUT_<TOOL>() in the
# test sources of SOURCE_DIR (a test that starts tmux without it fails on any machine, see
# tests/support/optional_tools.h). Runs just those in each GoogleTest program, with a PATH
# that holds every program of the real PATH but TOOL. Passes when no test fails, each program
# skips at least one, and every test skipped for TOOL gives the same reason.
set -u
tool=$1
shift
macro=TIMBRIX_SKIP_WITHOUT_$(printf '%s' "$tool" | tr '[:lower:]' '[:upper:]')
sources=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  sources="$sources $1"
  shift
done
[ $# -gt 0 ] && shift

# Each TEST, TEST_F or TEST_P whose body asks for the tool, as a filter: Suite.Name, and
# */Suite.Name/* for the instances of a parameterized one.
filter=$(for d in $sources; do cat "$d"/*.cpp; done | awk -v macro="$macro()" '
  match($0, /^TEST(_F|_P)?\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\)/) {
    name = substr($0, RSTART, RLENGTH)
    sub(/^TEST(_F|_P)?\(/, "", name)
    sub(/\)$/, "", name)
    sub(/, */, ".", name)
  }
  index($0, macro) && name != "" { print name ":*/" name "/*"; name = "" }' | sort -u | paste -sd: -)
if [ -z "$filter" ]; then
  echo "no test in$sources begins with $macro()"
  exit 1
fi

# The PATH without the tool: each of its directories that holds the tool is replaced by one
# of links to everything else there.
dir=$(mktemp -d "${TMPDIR:-/tmp}/timbrix-without-$tool-XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
path=""
n=0
old_ifs=$IFS
IFS=:
for d in $PATH; do
  if [ -e "$d/$tool" ]; then
    n=$((n + 1))
    mkdir "$dir/bin$n"
    IFS=$old_ifs
    ln -s "$d"/* "$dir/bin$n/" 2>/dev/null
    IFS=:
    rm -f "$dir/bin$n/$tool"
    d="$dir/bin$n"
  fi
  path="${path:+$path:}$d"
done
IFS=$old_ifs
status=0
for program in "$@"; do
  PATH="$path" "$program" --gtest_color=no --gtest_filter="$filter" >"$dir/out" 2>&1
  code=$?
  # The line after "file:line: Skipped" is the reason the test gave.
  reasons=$(awk -v tool="$tool" 'skip { if (index($0, tool)) print; skip = 0 } / Skipped$/ { skip = 1 }' \
            "$dir/out" | sort -u)
  count=$(printf '%s\n' "$reasons" | grep -c .)
  if [ "$code" -ne 0 ]; then
    echo "${program##*/}: tests failed without $tool:"
    grep -E '^\[  FAILED  \]|Failure$' "$dir/out" | sort -u
    status=1
  elif [ "$count" -ne 1 ]; then
    echo "${program##*/}: expected one reason to skip without $tool, got $count:"
    printf '%s\n' "$reasons"
    status=1
  else
    echo "${program##*/}: $(grep -c '^\[  SKIPPED \] .* ([0-9]* ms)$' "$dir/out") skipped: $reasons"
  fi
done
exit $status
