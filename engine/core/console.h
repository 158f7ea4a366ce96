// The drop-down command console, as the window procedure and the game loops
// reach it. Until the console is created every query answers "not shown" and
// keys go to the game.
#pragma once

#include <cstdint>

// Starts opening (1) or closing (0); 0, or -1 when not created.
int SetConsoleOpen(int open, int immediately);
int IsConsoleOpen();
int IsConsoleVisible();
// One step of the line editor with the key (0 only animates).
void ConsoleKey(uint16_t key);
// Moves the oldest entered line into the buffer; 0, or -1 when not created.
int TakeConsoleLine(char* buffer, int size);
void UpdateAndDrawConsole();
