# Sourced by the import benchmarks: the texts they share. Expects $corpus (the corpus folder) and
# $work (a scratch folder the caller removes) to be set.

# The bodies only: a repeated licence would end the book at its first end marker.
body() {
    sed -n '/\*\*\* START OF/,/\*\*\* END OF/p' "$1" | sed '1d;$d'
}

make_text() {  # SIZE_MB FILE
    local unit="$work/unit.txt"
    [ -f "$unit" ] || { body "$corpus/gutenberg/pg1342-pride-and-prejudice.txt"; body "$corpus/gutenberg/pg2701-moby-dick.txt"; } > "$unit"
    : > "$2"
    while [ "$(stat -c %s "$2")" -lt $(( $1 * 1024 * 1024 )) ]; do
        cat "$unit" >> "$2"
    done
}
