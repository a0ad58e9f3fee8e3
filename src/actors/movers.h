// Creation and teardown of the run's movers.
#pragma once

struct Stage;

// Sets the stage's Running flag and creates MoverCount movers (at most MoverCapacity) of the
// run's MotionStyle, each stored in Movers and set up in turn. Style 7 seeds the random draw
// from the clock and picks one style for the whole run; any other value outside 0..6 requests
// exit code 99 and stops creating.
void CreateMovers(Stage* stage);

// Frees every mover of the stage (with its Motion record) and empties the table.
void DestroyMovers(Stage* stage);
