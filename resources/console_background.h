// The program's console background, the bitmap resource "CONSOLE".
#pragma once

// Adds "CONSOLE" to the program's resources; once, before the first lookup.
void RegisterConsoleBackground();
