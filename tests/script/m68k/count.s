| COUNT.X: reads standard input with _READ to its end (nothing more, or CTRL-Z, the end
| of a text as C libraries take it), writes back what it read, and exits with the number
| of bytes.

        .include "xhead.inc"
        moveq   #0, %d7
1:      pea     1.w                     | one byte a call
        pea     byte(%pc)
        clr.w   -(%sp)                  | standard input
        .word   0xFF3F                  | _READ
        lea     10(%sp), %sp
        tst.l   %d0
        ble.s   2f
        lea     byte(%pc), %a0
        cmp.b   #0x1A, (%a0)
        beq.s   2f
        addq.l  #1, %d7
        pea     1.w
        pea     byte(%pc)
        move.w  #1, -(%sp)
        .word   0xFF40                  | _WRITE
        lea     10(%sp), %sp
        bra.s   1b
2:      move.w  %d7, -(%sp)
        .word   0xFF4C                  | _EXIT2

byte:   .byte   0
        .even
text_end:
