| LOOP.X: never ends (the time limit's test).

        .include "xhead.inc"
1:      bra.s   1b
text_end:
