#!/bin/bash
# Usage: completion.sh CELLVET_DIR SOURCE_DIR
# The bash completion offers the subcommands, and a subcommand's flags.
set -u
export PATH="$1:$PATH"
source "$2/packaging/completions/cellvet.bash"
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _cellvet
    echo " ${COMPREPLY[*]} "
}
status=0
expect() {
    case "$1" in *" $2 "*) ;; *) echo "completing '${*:3}' gave '$1', without '$2'"; status=1 ;; esac
}
expect "$(complete_words cellvet "")" audit
expect "$(complete_words cellvet "")" git-diff
expect "$(complete_words cellvet te)" textconv
expect "$(complete_words cellvet audit --fa)" --fail-on
expect "$(complete_words cellvet recalc --sh)" --shard
exit $status
