| The boot sector of a test floppy: the IPL ROM loads it at $2000 and enters it (its
| first word must be a BRA). It asks
| for a key, shows the first key word B_KEYINP takes that types a character, asks for a direction on joystick 1 and
| shows what _JOYGET reads (the first value that is not $FF), then says DONE and stays.

        .text
        .globl  _start
_start:
        bra.s   go
        .word   0
go:     lea     ask_key(%pc), %a1
        moveq   #0x21, %d0              | B_PRINT
        trap    #15
3:      moveq   #0x01, %d0              | B_KEYSNS: until a key is there
        trap    #15
        tst.l   %d0
        beq.s   3b
        moveq   #0x00, %d0              | B_KEYINP: takes it
        trap    #15
        tst.b   %d0                     | a modifier's word alone types nothing
        beq.s   3b
        move.w  %d0, %d7
        lea     got_key(%pc), %a1
        moveq   #0x21, %d0
        trap    #15
        move.w  %d7, %d6
        bsr.s   hex4

        lea     ask_joy(%pc), %a1
        moveq   #0x21, %d0
        trap    #15
1:      moveq   #0, %d1                 | joystick 1
        moveq   #0x3B, %d0              | JOYGET
        trap    #15
        cmp.b   #0xFF, %d0
        beq.s   1b
        move.w  %d0, %d7
        lea     got_joy(%pc), %a1
        moveq   #0x21, %d0
        trap    #15
        moveq   #0, %d6
        move.b  %d7, %d6
        bsr.s   hex4

        lea     done(%pc), %a1
        moveq   #0x21, %d0
        trap    #15
2:      bra.s   2b

| D6's low word as four hex digits.
hex4:   moveq   #3, %d5
1:      rol.w   #4, %d6
        moveq   #0x0F, %d1
        and.w   %d6, %d1
        move.b  digits(%pc,%d1.w), %d1
        moveq   #0x20, %d0              | B_PUTC
        trap    #15
        dbra    %d5, 1b
        rts

digits:  .ascii "0123456789ABCDEF"
ask_key: .asciz "\r\nKEY?"
got_key: .asciz "\r\nKEY="
ask_joy: .asciz "\r\nJOY?"
got_joy: .asciz "\r\nJOY="
done:    .asciz "\r\nDONE"
        .even
