#!/bin/sh
# The layering that the compiler cannot see:
#   - link/ is an engine: it names no program and includes nothing of
#     display/;
#   - the module libraries (and the scuttel command's objects) hold no
#     writable data of their own: every variable they have belongs to a
#     record that a caller made. Read-only tables are fine; so are the
#     compiler's own personality references (DW.ref.*) and what the headers
#     of the standard library, CLI11 and nlohmann/json define. The one
#     exception is the mark of the scuttel command's signal handler
#     (tools/signals.cpp): a handler gets no context, so a lock-free
#     atomic at file scope is all it may write to (in a unity build, the
#     one object of the command's files).
#   - the window's application library keeps only its resource tables,
#     const records built as the program starts: each window and its
#     session are objects that the program makes.
# Usage: check_structure.sh SOURCE_DIR FILE...   (static libraries, objects;
# an argument may hold several, separated by ";", as CMake lists come)
set -u
source_dir=$1
shift
status=0

if grep -rn "wscuttel" "$source_dir/link"; then
    echo "link/ names the window program" >&2
    status=1
fi
if grep -rnE '#include +"display/' "$source_dir/link"; then
    echo "link/ includes display/" >&2
    status=1
fi

files=$(printf '%s;' "$@" | tr ';' '\n')
for file in $files; do
    # Symbols in writable sections: .data, .bss, their thread-local twins,
    # and .data.rel.local (writable data with relocations); .data.rel.ro is
    # read-only once the program is loaded.
    found=$(objdump -t "$file" 2>/dev/null |
        awk '$0 ~ /[ \t]\.(data|bss|tdata|tbss)([. \t]|$)/ && $0 !~ /\.data\.rel\.ro/ &&
             $0 !~ /DW\.ref\./ && $NF !~ /^\./ && $2 != "" { print $NF }' |
        c++filt | grep -vE '^(guard variable for )?(std|CLI|nlohmann)::|^__')
    case $file in
    */signals.cpp.o | */scuttel.dir/Unity/*.o) found=$(printf '%s\n' "$found" | grep -vxF '(anonymous namespace)::caught') ;;
    */libapp.a) found=$(printf '%s\n' "$found" | grep -vxE '\(anonymous namespace\)::(MENU|ABOUT|SET_MAZE_SIZE|RANDOMIZE_MAZE|SET_SPEED|RESULT_DIALOG)') ;;
    esac
    if [ -n "$found" ]; then
        echo "writable data in $file:" >&2
        echo "$found" >&2
        status=1
    fi
done
exit $status
