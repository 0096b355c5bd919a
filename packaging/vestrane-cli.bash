# bash completion for vestrane-cli                          -*- shell-script -*-
# Completes the commands, the options of each command, algorithm names after
# -a/--algorithm, file names after options that take a file and for FILE.

_vestrane_cli() {
    local cur prev words cword
    if declare -F _init_completion > /dev/null; then
        _init_completion -s || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local commands="encode decode edit identify selftest"

    # The command is the first word that is not an option.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done

    case $prev in
        -a | --algorithm)
            # The names -a accepts, from the program's own help (in English):
            # "  -a, --algorithm ALGO      blowfish, ..., aes (or rijndael), mars".
            local algorithms
            algorithms=$(LC_ALL=C "$1" --help 2> /dev/null |
                sed -n 's/^  -a, --algorithm ALGO  *//p' | sed 's/(or //g; s/[,)]//g')
            COMPREPLY=($(compgen -W "$algorithms" -- "${cur,,}"))
            return ;;
        -o | --output | --passphrase-file)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2> /dev/null
            return ;;
        -j | --jobs | --passphrase-fd)
            return ;;
    esac

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local options
    case $command in
        encode | decode)
            options="-a --algorithm -o --output --force -j --jobs --passphrase-file --passphrase-fd
                     --raw-passphrase --raw-text -q --quiet --progress --no-progress -h --help" ;;
        edit)
            options="-a --algorithm --force --passphrase-file --passphrase-fd --raw-passphrase -q --quiet
                     -h --help" ;;
        identify) options="-h --help" ;;
        *) options="" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $command != selftest ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2> /dev/null
    fi
}
complete -F _vestrane_cli vestrane-cli
