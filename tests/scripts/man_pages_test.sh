#!/usr/bin/env bash
# The manual pages and the programs' --help say the same: every option,
# command and simulator mode that one names, the other names too.
# Usage: tests/scripts/man_pages_test.sh SOURCE_DIR HALVEXCTL HALVEX_SIM
set -uo pipefail
source_dir=${1:?usage: man_pages_test.sh SOURCE_DIR HALVEXCTL HALVEX_SIM}
halvexctl=${2:?usage: man_pages_test.sh SOURCE_DIR HALVEXCTL HALVEX_SIM}
halvex_sim=${3:?usage: man_pages_test.sh SOURCE_DIR HALVEXCTL HALVEX_SIM}
man_dir="$source_dir/packaging/man"
export QT_QPA_PLATFORM=offscreen
failed=0

# A man page's text with the roff escapes gone, for the named sections.
man_sections() {
    local page=$1
    shift
    awk -v wanted=" $* " '
        /^\.SH / { section = $2; gsub(/"/, "", section); next }
        index(wanted, " " section " ") { print }
    ' "$page" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\&//g'
}

# Options: "-x" and "--name" where an option can stand (not "-" or "--" alone).
options_in() {
    grep -oE '(^|[][ "(,|])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[][ "(,|]//' | sort -u
}

# Reports what --help has and the page lacks, and the other way round.
compare() {
    local what=$1 program=$2 page=$3 from_help=$4 from_man=$5 where=$6
    local item
    for item in $(comm -23 <(echo "$from_help") <(echo "$from_man")); do
        echo "$page: $what '$item' is missing ('$program --help' has it): add it to $where in $man_dir/$page"
        failed=1
    done
    for item in $(comm -13 <(echo "$from_help") <(echo "$from_man")); do
        echo "$page: $what '$item' is documented, but '$program --help' does not have it: drop it from $man_dir/$page or add it to the program"
        failed=1
    done
}

help_of() {
    local program=$1 text
    if ! text=$("$program" --help 2>&1); then
        echo "'$program --help' failed" >&2
        exit 1
    fi
    # -h is there when it prints the same.
    if [ "$("$program" -h 2>&1)" = "$text" ]; then
        printf '%s\n-h, --help\n' "$text"
    else
        printf '%s\n--help\n' "$text"
    fi
}

check_halvexctl() {
    local help page=halvexctl.1
    help=$(help_of "$halvexctl")
    # Option lines start with a dash; commands' own options stand in brackets.
    local help_options man_options help_commands man_commands
    help_options=$({
        grep -E '^ *-' <<< "$help"
        grep -oE '\[-[^]]*\]' <<< "$help"
    } | options_in)
    man_options=$(man_sections "$man_dir/$page" SYNOPSIS OPTIONS | grep -E '^\.(B|BR|BI|RB|TP)( |$)' | options_in)
    compare option halvexctl "$page" "$help_options" "$man_options" "SYNOPSIS or OPTIONS"

    help_commands=$(sed -n '/^Commands:/,/^$/p' <<< "$help" | sed -nE 's/^  ([a-z]+)( .*)?$/\1/p' | sort -u)
    man_commands=$(man_sections "$man_dir/$page" COMMANDS | awk 'after_tp { print $2 } { after_tp = ($1 == ".TP") }' |
        tr -d '"' | sort -u)
    compare command halvexctl "$page" "$help_commands" "$man_commands" "SYNOPSIS and COMMANDS (a .TP entry)"
}

check_halvex_sim() {
    local help page=halvex-sim.1
    help=$(help_of "$halvex_sim")
    local help_options man_options help_modes man_modes
    help_options=$(options_in <<< "$help")
    man_options=$(man_sections "$man_dir/$page" SYNOPSIS OPTIONS | grep -E '^\.(B|BR|BI|RB|TP)( |$)' | options_in)
    compare option halvex-sim "$page" "$help_options" "$man_options" "SYNOPSIS or OPTIONS"

    help_modes=$(grep -oE -- '--mode [a-z0-9|-]+' <<< "$help" | head -n1 | cut -d' ' -f2 | tr '|' '\n' | sort -u)
    # The mode list is the --mode paragraph's bold words, up to the next option.
    man_modes=$(man_sections "$man_dir/$page" OPTIONS | awk '
        /^\.TP/ { in_modes = 0 }
        /^\.BI --mode/ { in_modes = 1; next }
        in_modes && /^\.BR / { print $2 }
    ' | tr -d '"' | sed 's/[.,]$//' | sort -u)
    compare mode halvex-sim "$page" "$help_modes" "$man_modes" "the .BR list under --mode in OPTIONS"
}

check_halvexctl
check_halvex_sim
if [ "$failed" -eq 0 ]; then
    echo "the manual pages name the options, commands and modes that --help names"
fi
exit "$failed"
