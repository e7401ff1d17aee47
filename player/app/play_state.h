// What the player is playing, held by the main window.
#pragma once

enum PlayState : int { StateIdle = 0, StateBackground = 1, StatePlaying = 2, StatePaused = 3 };
