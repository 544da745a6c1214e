| INPUT.X: reads a line from its keyboard with _GETS and writes it back, then a second
| one, and exits with the length of the first.

        .include "xhead.inc"
        lea     line(%pc), %a3
        move.b  #80, (%a3)
        move.l  %a3, -(%sp)
        .word   0xFF0A                  | _GETS
        addq.l  #4, %sp
        moveq   #0, %d7
        move.b  1(%a3), %d7             | its length
        clr.b   2(%a3,%d7.w)
        bsr.s   echo

        move.b  #80, (%a3)
        move.l  %a3, -(%sp)
        .word   0xFF0A
        addq.l  #4, %sp
        moveq   #0, %d0
        move.b  1(%a3), %d0
        clr.b   2(%a3,%d0.w)
        bsr.s   echo

        move.w  %d7, -(%sp)
        .word   0xFF4C                  | _EXIT2

echo:   print   l_got(%pc)
        print   2(%a3)
        print   l_end(%pc)
        rts

l_got:  .asciz  "\r\ngot <"
l_end:  .asciz  ">\r\n"
        .even
line:   .fill   84, 1, 0
        .even
text_end:
