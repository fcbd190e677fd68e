#!/usr/bin/env bash
# The manual pages, docs/CLI.md and halvexctl's bash completion say what the
# programs' --help says: every option, command and simulator mode that one
# names, the other names too, and each command with the options of its usage
# line ("read [-o FILE]").
# Usage: tests/scripts/man_pages_test.sh SOURCE_DIR HALVEXCTL HALVEX_SIM [COMPLETION]
set -uo pipefail
usage="usage: man_pages_test.sh SOURCE_DIR HALVEXCTL HALVEX_SIM [COMPLETION]"
source_dir=${1:?$usage}
halvexctl=${2:?$usage}
halvex_sim=${3:?$usage}
completion=${4:-}
man_dir="$source_dir/packaging/man"
cli_doc="$source_dir/docs/CLI.md"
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

# Reports what --help has and the document lacks, and the other way round.
compare() {
    local what=$1 program=$2 file=$3 from_help=$4 from_doc=$5 where=$6
    local item
    while IFS= read -r item; do
        [ -n "$item" ] || continue
        echo "$file: $what '$item' is missing ('$program --help' has it): add it to $where"
        failed=1
    done < <(comm -23 <(echo "$from_help") <(echo "$from_doc"))
    while IFS= read -r item; do
        [ -n "$item" ] || continue
        echo "$file: $what '$item' is documented, but '$program --help' does not have it: drop it from $where or add it to the program"
        failed=1
    done < <(comm -13 <(echo "$from_help") <(echo "$from_doc"))
}

# Usage lines ("read [-o FILE]", one a line) as "read" and "read -o": each
# command, and each option its usage names.
command_pairs() {
    local name rest option
    while read -r name rest; do
        [ -n "$name" ] || continue
        echo "$name"
        for option in $(options_in <<< " $rest"); do
            echo "$name $option"
        done
    done | sort -u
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

# The usage lines of --help's command list: "  read [-o FILE]   read the ...".
help_usages() {
    sed -n '/^Commands:/,/^$/p' | sed -nE 's/^  ([a-z][^ ]*( [^ ]+)*)( {2,}.*)?$/\1/p'
}

# The SYNOPSIS's forms with a command, as usage lines ("read [ -o FILE ] [ options ]").
man_synopsis_usages() {
    man_sections "$1" SYNOPSIS | awk '
        function flush() { if (usage != "") print usage; usage = "" }
        /^\.br/ { flush(); next }
        /^\./ { $1 = ""; usage = usage $0 }
        END { flush() }
    ' | tr -d '"' | sed -nE 's/^ *halvexctl +([a-z].*)$/\1/p'
}

# The COMMANDS section's entries: the line after each .TP, as a usage line.
man_command_usages() {
    man_sections "$1" COMMANDS | awk 'after_tp { $1 = ""; print } { after_tp = ($1 == ".TP") }' | tr -d '"'
}

# A Markdown table's first cells in the section of that title.
doc_first_cells() {
    awk -v title="## $2" '/^## / { in_section = ($0 == title); next } in_section && /^\| `/' "$1" |
        cut -d'|' -f2
}

check_halvexctl() {
    local help page=halvexctl.1
    help=$(help_of "$halvexctl")
    # Option lines start with a dash; commands' own options stand in brackets.
    local help_options man_options help_commands
    help_options=$({
        grep -E '^ *-' <<< "$help"
        grep -oE '\[-[^]]*\]' <<< "$help"
    } | options_in)
    man_options=$(man_sections "$man_dir/$page" SYNOPSIS OPTIONS | grep -E '^\.(B|BR|BI|RB|TP)( |$)' | options_in)
    compare option halvexctl "$man_dir/$page" "$help_options" "$man_options" "SYNOPSIS or OPTIONS"

    help_commands=$(help_usages <<< "$help" | command_pairs)
    compare "command (or a command's option)" halvexctl "$man_dir/$page" "$help_commands" \
        "$(man_synopsis_usages "$man_dir/$page" | command_pairs)" "SYNOPSIS (a form of its own)"
    compare "command (or a command's option)" halvexctl "$man_dir/$page" "$help_commands" \
        "$(man_command_usages "$man_dir/$page" | command_pairs)" "COMMANDS (a .TP entry)"

    compare "command (or a command's option)" halvexctl "$cli_doc" "$help_commands" \
        "$(doc_first_cells "$cli_doc" Commands | tr -d '`' | command_pairs)" "the table under Commands"
    compare option halvexctl "$cli_doc" "$help_options" \
        "$(doc_first_cells "$cli_doc" Options | tr '`' ' ' | options_in)" "the table under Options"
}

# The completion the build wrote offers every command and option and no other,
# and each command the options of its usage line.
check_halvexctl_completion() {
    local help offered
    help=$(help_of "$halvexctl")
    offered=$(bash -c 'source "$1" && echo "$_halvexctl_commands" | tr " " "\n" &&
        for command in "" $_halvexctl_commands; do
            _halvexctl_options_of "$command" | sed "s/^/$command /"
        done' completion "$completion") || {
        echo "$completion cannot be sourced"
        failed=1
        return
    }
    local where="the command and option tables (tools/ctl/ctl_command_table.cpp, ctl_option_table.cpp)"
    compare command halvexctl "$completion" "$(help_usages <<< "$help" | command_pairs | grep -v ' ')" \
        "$(grep -vE '^ |^$| ' <<< "$offered" | sort -u)" "$where"
    compare option halvexctl "$completion" "$({
        grep -E '^ *-' <<< "$help"
        grep -oE '\[-[^]]*\]' <<< "$help"
    } | options_in)" "$(sed -n 's/^[a-z]* //p' <<< "$offered" | grep -vx -- '--' | sort -u)" "$where"
    local pair
    while IFS= read -r pair; do
        if ! grep -qxF -- "$pair" <<< "$offered"; then
            echo "$completion: '${pair%% *}' is not offered '${pair#* }', which its usage line names: add it to $where"
            failed=1
        fi
    done < <(help_usages <<< "$help" | command_pairs | grep ' ')
}

check_halvex_sim() {
    local help page=halvex-sim.1
    help=$(help_of "$halvex_sim")
    local help_options man_options help_modes man_modes
    help_options=$(options_in <<< "$help")
    man_options=$(man_sections "$man_dir/$page" SYNOPSIS OPTIONS | grep -E '^\.(B|BR|BI|RB|TP)( |$)' | options_in)
    compare option halvex-sim "$man_dir/$page" "$help_options" "$man_options" "SYNOPSIS or OPTIONS"

    help_modes=$(grep -oE -- '--mode [a-z0-9|-]+' <<< "$help" | head -n1 | cut -d' ' -f2 | tr '|' '\n' | sort -u)
    # The mode list is the --mode paragraph's bold words, up to the next option.
    man_modes=$(man_sections "$man_dir/$page" OPTIONS | awk '
        /^\.TP/ { in_modes = 0 }
        /^\.BI --mode/ { in_modes = 1; next }
        in_modes && /^\.BR / { print $2 }
    ' | tr -d '"' | sed 's/[.,]$//' | sort -u)
    compare mode halvex-sim "$man_dir/$page" "$help_modes" "$man_modes" "the .BR list under --mode in OPTIONS"
}

check_halvexctl
[ -z "$completion" ] || check_halvexctl_completion
check_halvex_sim
if [ "$failed" -eq 0 ]; then
    echo "the manual pages, docs/CLI.md and the completion name the options, commands and modes that --help names"
fi
exit "$failed"
