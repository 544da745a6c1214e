| PLAY.R, a program for Human68k that keys one note on the OPM's channel 0 and ends,
| leaving it sounding: every register goes through the IOCS call _OPMSET ($68, D1 the
| register, D2 the value). Position-independent, as an .R program must be.

        .text
        .globl  _start
_start:
        lea     table(%pc),%a0
next:
        move.w  (%a0)+,%d1
        bmi.s   done
        move.w  (%a0)+,%d2
        moveq   #0x68,%d0
        trap    #15
        bra.s   next
done:
        .word   0xff00          | DOS _EXIT

table:
        .word   0x20, 0xc7      | both outputs, no feedback, connection 7 (four carriers)
        .word   0x28, 0x4a      | key code: octave 4, A
        .word   0x30, 0x00
        .word   0x38, 0x00
        .word   0x40, 0x01, 0x48, 0x01, 0x50, 0x01, 0x58, 0x01  | MUL 1
        .word   0x60, 0x10, 0x68, 0x7f, 0x70, 0x7f, 0x78, 0x7f  | one operator heard
        .word   0x80, 0x1f, 0x88, 0x1f, 0x90, 0x1f, 0x98, 0x1f  | fastest attack
        .word   0xa0, 0x00, 0xa8, 0x00, 0xb0, 0x00, 0xb8, 0x00
        .word   0xc0, 0x00, 0xc8, 0x00, 0xd0, 0x00, 0xd8, 0x00
        .word   0xe0, 0x0f, 0xe8, 0x0f, 0xf0, 0x0f, 0xf8, 0x0f
        .word   0x08, 0x78      | key on: all four operators of channel 0
        .word   -1
