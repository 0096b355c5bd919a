#!/usr/bin/env bash
# The bash completion of vestrane-cli: it loads (with bash-completion's helpers
# and without), completes commands, options and algorithm names, and offers
# exactly names that vestrane-cli accepts, among them every cipher's.
#   completion_test.sh COMPLETION_SCRIPT VESTRANE_CLI
set -uo pipefail
script=$1
cli=$2
failures=0

# Prints what the completion offers for the words given (the last is completed).
complete_words() {
  local helpers=$1
  shift
  PATH=$(dirname "$cli"):$PATH bash --norc --noprofile -c '
    helpers=$1 script=$2; shift 2
    if [ "$helpers" = 1 ]; then
      source /usr/share/bash-completion/bash_completion 2> /dev/null || exit 3
    fi
    source "$script" || exit 4
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _vestrane_cli vestrane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$helpers" "$script" "$@"
}

expect() { # HELPERS EXPECTED WORDS...
  local helpers=$1 expected=$2 got
  shift 2
  got=$(complete_words "$helpers" "$@" | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "FAILED (helpers=$helpers): '$*' completes to '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

for helpers in 0 1; do
  if [ "$helpers" = 1 ] && [ ! -f /usr/share/bash-completion/bash_completion ]; then
    echo "skipped: bash-completion is not installed"
    continue
  fi
  expect "$helpers" "encode" vestrane-cli enc
  expect "$helpers" "serpent" vestrane-cli encode -a s
  expect "$helpers" "serpent" vestrane-cli decode --algorithm S
  expect "$helpers" "decode" vestrane-cli dec
  expect "$helpers" "--algorithm" vestrane-cli encode --alg
  expect "$helpers" "" vestrane-cli selftest ""
done

# Every name offered is accepted by -a; every cipher's tag name is offered.
names=$(complete_words 0 vestrane-cli encode -a "")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'pw\n' > "$scratch/pw"
for name in $names; do
  if ! "$cli" encode -a "$name" --passphrase-file "$scratch/pw" < /dev/null > "$scratch/out" 2>&1; then
    echo "FAILED: vestrane-cli refuses the offered name $name"
    failures=$((failures + 1))
  fi
done
for tag in $("$cli" selftest | sed -n 's/^\([A-Za-z0-9]*\): .*/\1/p' | grep -v '^SHA'); do
  lower=$(printf '%s' "$tag" | tr 'A-Z' 'a-z')
  if ! printf '%s\n' $names | grep -qx "$lower"; then
    echo "FAILED: the completion does not offer $lower"
    failures=$((failures + 1))
  fi
done

# Every option a command's usage line names is offered for that command.
for command in encode decode edit identify; do
  offered=" $(complete_words 0 vestrane-cli "$command" - | tr '\n' ' ') "
  for option in $(LANGUAGE='' LC_ALL=C "$cli" --help | sed -n "s/^  vestrane-cli $command //p" |
    grep -oE -- '-{1,2}[a-z][a-z-]*'); do
    if [[ $offered != *" $option "* ]]; then
      echo "FAILED: the completion of $command does not offer $option"
      failures=$((failures + 1))
    fi
  done
done

[ "$failures" -eq 0 ] && echo "completion: all passed"
exit $((failures > 0))
