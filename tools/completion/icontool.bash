# bash completion for icontool: commands, their options and option values,
# icon files (*.info) and directories where icons are asked for, PNG files
# where pictures are. Needs nothing of bash-completion.

# Files whose names end in one extension (any case), and directories to
# walk into.
_icontool_files() {
    local pattern=$1 cur=$2
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -X "!$pattern" -- "$cur") $(compgen -d -- "$cur"))
}

_icontool() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands='info export create set move check gallery thumbnail help'
    local global_options='--help -h --version -V'

    local command='' i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    COMPREPLY=()
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$global_options" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return 0
    fi

    local options
    case $command in
        info) options='--json --brief -r --recursive -j --jobs -q --quiet --read-mode --help -h' ;;
        export) options='--image --planar -o --output -d --directory -r --recursive -j --jobs -q --quiet --read-mode --help -h' ;;
        create) options='--image --selected --from -d --directory --type --default-tool --tooltype --tool-window --stack --position --drawer --frameless -r --recursive -j --jobs -q --quiet --wait --read-mode --help -h' ;;
        set) options='--type --default-tool --tooltype --tool-window --stack --position --drawer --frameless --no-frameless --clear-tooltypes --remove-tooltype --wait --read-mode --help -h' ;;
        move) options='--wait --read-mode --help -h' ;;
        check) options='--json -v --notes -r --recursive -j --jobs -q --quiet --read-mode --help -h' ;;
        gallery) options='-o --output --check -r --recursive -j --jobs -q --quiet --read-mode --help -h' ;;
        thumbnail) options='-s --size --selected --read-mode --help -h' ;;
        help)
            # help COMMAND: one command, then nothing.
            if ((COMP_CWORD == i + 1)); then
                COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
            fi
            return 0 ;;
        *) return 0 ;;
    esac

    # Values of options that take one.
    case $prev in
        --read-mode) COMPREPLY=($(compgen -W 'standard custom' -- "$cur")); return 0 ;;
        --type) COMPREPLY=($(compgen -W 'disk drawer tool project trashcan device kickstart' -- "$cur")); return 0 ;;
        --image)
            if [[ $command == export ]]; then
                COMPREPLY=($(compgen -W 'normal selected both' -- "$cur"))
            else
                _icontool_files '*.[pP][nN][gG]' "$cur"
            fi
            return 0 ;;
        --selected)
            # create's takes a PNG file; thumbnail's is a flag.
            if [[ $command == create ]]; then
                _icontool_files '*.[pP][nN][gG]' "$cur"
                return 0
            fi ;;
        -o|--output)
            if [[ $command == gallery ]]; then
                _icontool_files '*.[hH][tT][mM][lL]' "$cur"
            else
                _icontool_files '*.[pP][nN][gG]' "$cur"
            fi
            return 0 ;;
        -d|--directory) local IFS=$'\n'; COMPREPLY=($(compgen -d -- "$cur")); return 0 ;;
        --default-tool|--tool-window) local IFS=$'\n'; COMPREPLY=($(compgen -f -- "$cur")); return 0 ;;
        -j|--jobs|--wait|--tooltype|--remove-tooltype|--stack|--position|--drawer|-s|--size) return 0 ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi

    # --from takes PNG files and directories of them until the next option.
    if [[ $command == create ]]; then
        for ((i = COMP_CWORD - 1; i > 0; i--)); do
            case ${COMP_WORDS[i]} in
                --from) _icontool_files '*.[pP][nN][gG]' "$cur"; return 0 ;;
                -*) break ;;
            esac
        done
    fi
    # The position of move has no files to offer.
    if [[ $command == move ]]; then
        local words=0
        for ((i = 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
                --read-mode) ((i++)) ;;
                -*) ;;
                *) ((words++)) ;;
            esac
        done
        if ((words >= 2)); then
            COMPREPLY=($(compgen -W 'none' -- "$cur"))
            return 0
        fi
    fi
    # thumbnail ICON OUTPUT: the second word is the PNG file to write.
    if [[ $command == thumbnail ]]; then
        local words=0
        for ((i = 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
                --read-mode|-s|--size) ((i++)) ;;
                -*) ;;
                *) ((words++)) ;;
            esac
        done
        if ((words >= 2)); then
            _icontool_files '*.[pP][nN][gG]' "$cur"
            return 0
        fi
    fi
    # Icons by their file name; directories to walk into.
    _icontool_files '*.[iI][nN][fF][oO]' "$cur"
    return 0
}
complete -o filenames -F _icontool icontool
