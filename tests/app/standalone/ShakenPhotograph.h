#pragma once
// A sample photograph shaken as a user's hand would, for the programs' runs
// over the real compute plug-in.

#include "support/Photos.h"

struct Shaken {
    Photo sharp;
    Photo blurred;
};

// A 256 x 192 crop of a sample photograph, shaken in linear light with a
// side-11 kernel (the motion level 0 fits it), 1 % noise.
Shaken shakenPhotograph();
