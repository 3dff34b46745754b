// Connects the display modes' finished drags to the synchronisers: installed
// at viewer start-up, removed at exit.
#pragma once

bool MMinstallSynchronisers(void);
void MMremoveSynchronisers(void);
