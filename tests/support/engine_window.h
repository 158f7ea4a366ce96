// The engine's main window for tests that run the engine in the test
// process: opened as start-up opens it, and closed with everything the tests
// may have opened on it.
#pragma once

// Pre-initialisation and the main window, past the starting state; false
// when the window was not created.
bool OpenEngineWindow();
// Closes graphics (when open) and the window, drains what is pending, clears
// the quit latch and the hook list, and resets the display's test controls.
void CloseEngineWindow();
