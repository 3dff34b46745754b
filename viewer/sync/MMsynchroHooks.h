// Connects the display modes' finished drags and the mosaic view's commands
// to the synchronisers: installed at viewer start-up, removed at exit.
#pragma once

bool MMinstallSynchronisers(void);
void MMremoveSynchronisers(void);
