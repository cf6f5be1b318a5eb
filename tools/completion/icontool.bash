# bash completion for icontool: commands, their options, and icon files
# (*.info) where an icon is asked for. Needs nothing of bash-completion.

_icontool() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands='info export create set move'
    local global_options='--help -h --version'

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
        info) options='--json --read-mode --help -h' ;;
        export) options='--image --planar -o --output --read-mode --help -h' ;;
        create) options='--image --selected --type --default-tool --tooltype --tool-window --stack --position --drawer --frameless --read-mode --help -h' ;;
        set) options='--type --default-tool --tooltype --tool-window --stack --position --drawer --frameless --no-frameless --clear-tooltypes --remove-tooltype --read-mode --help -h' ;;
        move) options='--read-mode --help -h' ;;
        *) return 0 ;;
    esac

    # Values of options that take one.
    case $prev in
        --read-mode) COMPREPLY=($(compgen -W 'standard custom' -- "$cur")); return 0 ;;
        --type) COMPREPLY=($(compgen -W 'disk drawer tool project trashcan device kickstart' -- "$cur")); return 0 ;;
        --image)
            if [[ $command == export ]]; then
                COMPREPLY=($(compgen -W 'normal selected' -- "$cur"))
            else
                COMPREPLY=($(compgen -f -X '!*.[pP][nN][gG]' -- "$cur") $(compgen -d -- "$cur"))
            fi
            return 0 ;;
        --selected|-o|--output)
            COMPREPLY=($(compgen -f -X '!*.[pP][nN][gG]' -- "$cur") $(compgen -d -- "$cur"))
            return 0 ;;
        --default-tool|--tool-window) COMPREPLY=($(compgen -f -- "$cur")); return 0 ;;
        --tooltype|--remove-tooltype|--stack|--position|--drawer) return 0 ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        # Icons by their file name; directories to walk into.
        COMPREPLY=($(compgen -f -X '!*.info' -- "$cur") $(compgen -d -- "$cur"))
    fi
    return 0
}
complete -o filenames -F _icontool icontool
