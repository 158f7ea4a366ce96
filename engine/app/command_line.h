// Options of the program's command line (AppCommandLine): whole words,
// case and accents folded, outside double quotes. Options the engine acts on
// are removed from the line, so the game sees only what is left.
#pragma once

// The position of the option, or -1.
[[nodiscard]] int FindCommandLineOption(const char* option);
void RemoveCommandLineSpan(int position, int count);
// "+set NAME VALUE" options set console variables and are removed from the
// line; runs of blanks outside double quotes are then collapsed.
void ApplySetOptions();
