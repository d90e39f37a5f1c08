# bash completion for cellvet. Subcommands and flags are read from the
# installed program's own help, so they are always those it has.
_cellvet() {
    local cur=${COMP_WORDS[COMP_CWORD]} sub="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) sub=${COMP_WORDS[i]}; break ;;
        esac
    done
    if [[ -z $sub ]]; then
        local subs
        subs=$(cellvet --help 2>/dev/null | awk 'tolower($0) ~ /^subcommands:/ { s = 1; next } s && /^  [a-z]/ { print $1 }')
        COMPREPLY=($(compgen -W "$subs --help --version" -- "$cur"))
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(cellvet help "$sub" 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)" -- "$cur"))
    else
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _cellvet cellvet
