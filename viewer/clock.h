// The animation clock: a fixed step of animation time per tick, capture inside the window.
#pragma once

// One tick: advances both clocks, captures when due, re-arms itself, computes the new factor.
void timer(int value);
