| KORURUN.X: the launcher of `koru run` on the emulated side.
|
| The system's AUTOEXEC.BAT starts it. It asks the emulator what to run (command 0x60 on
| the host drive's port, with a packet of the driver's shape at A5), makes the drive the
| emulator names current, runs the program with DOS _EXEC and hands its result to the
| emulator (command 0x61), which then ends the run with the program's exit code. Started
| by anything else, it says so and ends.
|
| Assembled into a flat image: the X-file header of 64 bytes, then the text, which holds
| its buffers and stack too. Every address is PC-relative, so there is no relocation.

        .equ    PORT, 0xE9F000
        .equ    ASK, 0x60                | what to run
        .equ    ENDED, 0x61              | the program ended; +18 the result of _EXEC
        .equ    DOS_EXIT2, 0xFF4C
        .equ    DOS_PRINT, 0xFF09
        .equ    DOS_CHGDRV, 0xFF0E
        .equ    DOS_SUPER, 0xFF20
        .equ    DOS_SETBLOCK, 0xFF4A
        .equ    DOS_EXEC, 0xFF4B

        .text
        .globl  _start
_start:
        .ascii  "HU"                    | X-file header
        .byte   0, 0
        .long   0                       | base address
        .long   0                       | entry
        .long   text_end - text         | text
        .long   0                       | data
        .long   0                       | bss
        .long   0                       | relocation table
        .long   0                       | symbols
        .fill   32, 1, 0

text:
        lea     stack_top(%pc), %sp
        lea     16(%a0), %a0            | the process's memory block
        suba.l  %a0, %a1                | keeps only what the launcher needs
        move.l  %a1, -(%sp)
        move.l  %a0, -(%sp)
        .word   DOS_SETBLOCK
        addq.l  #8, %sp

        lea     packet(%pc), %a5
        lea     what(%pc), %a0
        move.l  %a0, 18(%a5)
        moveq   #ASK, %d0
        bsr     request
        tst.l   18(%a5)
        bne     unknown

        moveq   #0, %d0
        move.b  what(%pc), %d0          | the program's current drive
        move.w  %d0, -(%sp)
        .word   DOS_CHGDRV
        addq.l  #2, %sp

        clr.l   -(%sp)                  | the environment: the launcher's own
        pea     command_line(%pc)
        lea     program(%pc), %a0
        move.l  %a0, %d0
        moveq   #0, %d1
        move.b  what+1(%pc), %d1        | the file's type, when its name does not say
        ror.l   #8, %d1
        or.l    %d1, %d0
        move.l  %d0, -(%sp)
        clr.w   -(%sp)                  | load and run
        .word   DOS_EXEC
        lea     14(%sp), %sp

        lea     packet(%pc), %a5
        move.l  %d0, 18(%a5)
        move.l  %d0, -(%sp)
        moveq   #ENDED, %d0
        bsr.s   request
        move.l  (%sp)+, %d0
        bpl.s   exit
        moveq   #1, %d0
exit:
        move.w  %d0, -(%sp)
        .word   DOS_EXIT2

unknown:
        pea     alone(%pc)
        .word   DOS_PRINT
        addq.l  #4, %sp
        move.w  #1, -(%sp)
        .word   DOS_EXIT2

| Hands the request in D0 to the emulator, in supervisor mode (the I/O page is the
| supervisor's), and comes back in user mode: the usual pair of _SUPER calls around it,
| the second with the first one's result in the same stack slot.
request:
        move.l  %d0, %d2
        clr.l   -(%sp)
        .word   DOS_SUPER
        move.l  %d0, (%sp)              | the supervisor stack to go back with
        move.l  %d2, %d0                | the port takes the command from D0
        move.b  %d0, PORT
        .word   DOS_SUPER
        addq.l  #4, %sp
        rts

alone:  .ascii  "KORURUN.X: started by koru run only\r\n"
        .byte   0
        .even
packet: .fill   26, 1, 0                | the request packet; +18 in and out
        .even
what:   .byte   0                       | +0 the drive (0 = A:)
        .byte   0                       | +1 the file's type (0 by its name, 3 X)
program:
        .fill   126, 1, 0               | +2 the program's name
command_line:
        .fill   258, 1, 0               | +128 length byte, text, NUL
        .even
        .fill   2048, 1, 0
stack_top:
text_end:
