# fish completion for cprtool: its commands, their options, and the files each operand takes.

# Names starting with the token under the cursor that end in one of the given extensions
# (any case), and directories to go on into.
function __cprtool_files_ending
    set -l token (commandline -ct)
    for name in $token*
        if test -d $name
            printf '%s/\n' $name
        else if string match -qir -- '\.('(string join '|' $argv)')$' $name
            printf '%s\n' $name
        end
    end
end

# Whether the word under the cursor is operand $argv[1] of command $argv[2]: options and
# their values do not count, and after -- every word is one.
function __cprtool_operand
    set -l words (commandline -opc)
    test "$words[2]" = $argv[2]; or return 1
    set -l operand 1
    set -l ended 0
    set -l skip 0
    for word in $words[3..-1]
        if test $skip = 1
            set skip 0
        else if test $ended = 0; and test "$word" = --
            set ended 1
        else if test $ended = 0; and test "$word" = --format
            set skip 1
        else if test $ended = 1; or test "$word" = -; or not string match -q -- '-*' $word
            set operand (math $operand + 1)
        end
    end
    test $argv[1] = '*'; or test $operand = $argv[1]
end

set -l commands encode decode check
complete -c cprtool -f
complete -c cprtool -n "not __fish_seen_subcommand_from $commands" -a encode -d 'Write the smallest stream for a PNG or PBM picture'
complete -c cprtool -n "not __fish_seen_subcommand_from $commands" -a decode -d 'Write the picture as .png, .pbm or .bin'
complete -c cprtool -n "not __fish_seen_subcommand_from $commands" -a check -d 'Say whether each stream is a complete picture'
complete -c cprtool -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c cprtool -s h -l help -d 'Show the help'
complete -c cprtool -n '__fish_seen_subcommand_from decode' -l format -x -a 'png pbm bin' -d 'What OUT gets, whatever its name'
complete -c cprtool -n '__cprtool_operand 1 encode' -a '(__cprtool_files_ending png pbm)'
complete -c cprtool -n '__cprtool_operand 2 encode' -a '(__cprtool_files_ending cpr)'
complete -c cprtool -n '__cprtool_operand 1 decode' -a '(__cprtool_files_ending cpr)'
complete -c cprtool -n '__cprtool_operand 2 decode' -a '(__cprtool_files_ending png pbm bin)'
complete -c cprtool -n "__cprtool_operand '*' check" -a '(__cprtool_files_ending cpr)'
