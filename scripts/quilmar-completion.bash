# bash completion for quilmar, quilmar_clean, quilmar_import, quilmar-capture and quilmar-video.
# The options, the values they take and whether the program takes file arguments are read from
# the program's own --help each time, so this file holds no list of options that could drift.

# The options of program $1 as "OPTION VALUE" lines (VALUE empty for a flag), then "ARGS" when its
# usage names arguments besides options: the option table's lines (an indented line starting with
# a dash, up to the first gap of two spaces) decide; the usage lines add the options only they name.
_quilmar_help_options()
{
    "$1" --help 2>/dev/null | LC_ALL=C awk -v prog="${1##*/}" '
        function is_option(word) { return word ~ /^--?[A-Za-z][-A-Za-z0-9]*$/ }
        function is_value(word) { return word ~ /^[A-Z]/ }
        function clean(word) {
            sub(/^[[(]+/, "", word); sub(/[]),.]+$/, "", word); sub(/=.*/, "", word)
            return word
        }
        NR == 1 && /^usage:/ { in_usage = 1 }
        in_usage && /^[[:space:]]*$/ { in_usage = 0 }
        in_usage { usage = usage " " $0; next }
        /^ +-/ {
            line_head = $0
            sub(/^ +/, "", line_head); sub(/  .*/, "", line_head)
            n = split(line_head, words, / +/)
            aliases = 0; value = ""
            for (i = 1; i <= n; i++) {
                word = clean(words[i])
                if (is_option(word)) alias[++aliases] = word
                else if (is_value(word)) value = word
            }
            for (i = 1; i <= aliases; i++) {
                if (!(alias[i] in known)) order[++count] = alias[i]
                known[alias[i]] = value
            }
        }
        END {
            n = split(usage, words, /[ |]+/)
            for (i = 1; i <= n; i++) {
                word = clean(words[i])
                if (word == "" || word == "usage:" || word == prog || word == "OPTION" || word ~ /^\.+$/) continue
                if (!is_option(word)) { args = 1; continue }
                if (!(word in known)) {
                    order[++count] = word
                    next_word = clean(words[i + 1])
                    known[word] = (is_value(next_word) && !is_option(next_word)) ? next_word : ""
                }
                if (known[word] != "") i++
            }
            for (i = 1; i <= count; i++) print order[i], known[order[i]]
            if (args) print "ARGS"
        }'
}

_quilmar()
{
    local cur prev words cword split
    _init_completion -s || return

    local opt value takes_args="" i
    local -a options=()
    local -A value_of=()
    while read -r opt value; do
        if [[ $opt == ARGS ]]; then
            takes_args=1
        else
            options+=("$opt")
            value_of[$opt]=$value
        fi
    done < <(_quilmar_help_options "$1")

    if [[ $prev == -* && -n ${value_of[$prev]-} ]]; then
        case ${value_of[$prev]} in
            N | NAME | DISPLAY | WxH* | MIB | SECONDS) ;; # a number, a name, a display or a size: nothing to offer
            *) _filedir ;;
        esac
        return
    fi
    $split && return

    local options_end=""
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && options_end=1
    done
    if [[ $cur == -* && -z $options_end ]]; then
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
        return
    fi
    [[ -n $takes_args ]] && _filedir
}
complete -F _quilmar quilmar quilmar_clean quilmar_import quilmar-capture quilmar-video
