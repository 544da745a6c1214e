| OUTPUT.X [CODE [WORDS...]]: writes one line through each of the DOS calls that reach
| the console (a line of Shift JIS too), then its command line between brackets, and
| exits with CODE (decimal, 0 when absent) through _EXIT2.

        .include "xhead.inc"

| The NUL-terminated string at `string`, one character a call of the DOS call `call`,
| which takes the character as its only word.
        .macro  each_char string, call
        lea     \string(%pc), %a3
1:      moveq   #0, %d0
        move.b  (%a3)+, %d0
        beq.s   2f
        move.w  %d0, -(%sp)
        .word   \call
        addq.l  #2, %sp
        bra.s   1b
2:
        .endm

        move.l  %a2, %a4                | the command line: length byte, text

        print   l_print(%pc)            | _PRINT

        each_char l_putchar, 0xFF02     | _PUTCHAR, one character a call

        move.w  #1, -(%sp)              | _FPUTS to standard output
        pea     l_fputs(%pc)
        .word   0xFF1E
        addq.l  #6, %sp

        lea     l_fputc(%pc), %a3       | _FPUTC to standard output
1:      moveq   #0, %d0
        move.b  (%a3)+, %d0
        beq.s   2f
        move.w  #1, -(%sp)
        move.w  %d0, -(%sp)
        .word   0xFF1D
        addq.l  #4, %sp
        bra.s   1b
2:
        pea     l_write_end - l_write   | _WRITE to standard output, as C's printf does
        pea     l_write(%pc)
        move.w  #1, -(%sp)
        .word   0xFF40
        lea     10(%sp), %sp

        pea     l_conctrl(%pc)          | _CONCTRL mode 1: a string
        move.w  #1, -(%sp)
        .word   0xFF23
        addq.l  #6, %sp

        each_char l_inpout, 0xFF06      | _INPOUT, the direct console output

        print   l_kanji(%pc)

        print   l_open(%pc)             | [the command line]
        print   1(%a4)
        print   l_close(%pc)

        lea     1(%a4), %a3             | the exit code: the first word's digits
        moveq   #0, %d1
1:      cmp.b   #' ', (%a3)
        bne.s   2f
        addq.l  #1, %a3
        bra.s   1b
2:      moveq   #0, %d0
        move.b  (%a3)+, %d0
        sub.b   #'0', %d0
        bcs.s   3f
        cmp.b   #9, %d0
        bhi.s   3f
        mulu    #10, %d1
        add.w   %d0, %d1
        bra.s   2b
3:      move.w  %d1, -(%sp)
        .word   0xFF4C                  | _EXIT2

l_print:   .asciz "print\r\n"
l_putchar: .asciz "putchar\r\n"
l_fputs:   .asciz "fputs\r\n"
l_fputc:   .asciz "fputc\r\n"
l_write:   .ascii "write\r\n"
l_write_end:
l_conctrl: .asciz "conctrl\r\n"
l_inpout:  .asciz "inpout\r\n"
l_kanji:   .byte 0x8A, 0xBF, 0x8E, 0x9A, 0x83, 0x65, 0x83, 0x58, 0x83, 0x67, 0x0D, 0x0A, 0
l_open:    .asciz "["
l_close:   .asciz "]\r\n"
        .even
text_end:
