| KORUDRV.SYS: KORU's host drive for Human68k, a remote-drive device driver.
|
| Loaded by a DEVICE= line in CONFIG.SYS. Human68k calls the strategy and then the
| interrupt entry with A5 pointing at the request packet; the interrupt entry hands
| every request to the emulator by writing a byte to the host drive port with the
| command in D0. The emulator carries the request out on the host at once and writes
| the results into the packet (the long at +18 becomes the DOS call's result), so the
| driver only clears the error bytes. It keeps every register, as the kernel expects.
|
| Assembled into a flat image: the X-file header of 64 bytes, the text (the device
| header first, where the kernel starts), then the relocation table, which lists the two
| absolute entry addresses in the device header.

        .equ    PORT, 0xE9F000          | byte reads give 0x57; a byte write is a request
        .equ    SIGNATURE, 0x57
        .equ    B_PRINT, 0x21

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
        .long   reloc_end - text_end    | relocation table
        .long   0                       | symbols
        .fill   32, 1, 0

text:
        .long   -1                      | the only device of the file
        .word   0x2000                  | a remote (host) block device
        .long   strategy - text         | relocated
        .long   interrupt - text        | relocated
        .byte   1                       | units: the kernel takes the count INIT returns
        .ascii  "KORUDRV"

strategy:
        rts                             | A5 stays the packet for the interrupt entry

interrupt:
        move.l  %d0, -(%sp)
        move.b  2(%a5), %d0             | the command, with the verify bit
        cmpi.b  #0x40, %d0
        beq.s   init
        move.b  %d0, PORT               | carried out before the next instruction
        clr.b   3(%a5)                  | no error: the result is the long at +18
        clr.b   4(%a5)
        move.l  (%sp)+, %d0
        rts

| INIT: the emulator says how many units it offers (+13); the resident part ends where
| the initialisation code begins (+14). With no host folder the driver is not kept.
init:
        movem.l %d1/%a0-%a1, -(%sp)
        cmpi.b  #SIGNATURE, PORT
        bne.s   refuse
        move.b  %d0, PORT
        move.b  13(%a5), %d1
        beq.s   refuse
        lea     resident_end(%pc), %a0
        move.l  %a0, 14(%a5)
        move.b  22(%a5), %d0            | the first drive, 0 = A:
        addi.b  #'A', %d0
        lea     first_letter(%pc), %a0
        move.b  %d0, (%a0)
        add.b   %d1, %d0
        subq.b  #1, %d0
        lea     last_letter(%pc), %a0
        move.b  %d0, (%a0)
        cmpi.b  #1, %d1
        bne.s   say
        lea     range(%pc), %a0         | one unit: "C:" alone
        move.b  #13, (%a0)+
        move.b  #10, (%a0)+
        clr.b   (%a0)
say:
        lea     ready(%pc), %a1
        moveq   #B_PRINT, %d0
        trap    #15
        clr.b   3(%a5)
        clr.b   4(%a5)
        bra.s   done
refuse:
        lea     none(%pc), %a1
        moveq   #B_PRINT, %d0
        trap    #15
        move.b  #0x0D, 3(%a5)           | "not registered"
        move.b  #0x70, 4(%a5)
done:
        movem.l (%sp)+, %d1/%a0-%a1
        move.l  (%sp)+, %d0
        rts

        .even
resident_end:

ready:  .ascii  "KORU host drive: "
first_letter:
        .ascii  "A:"
range:  .ascii  " to "
last_letter:
        .ascii  "A:\r\n"
        .byte   0
none:   .ascii  "KORU host drive: no host folder is offered; not installed\r\n"
        .byte   0
        .even
text_end:
        .word   strategy_ptr - text     | the strategy entry's address
        .word   4                       | and the interrupt entry's, four bytes on
reloc_end:
        .equ    strategy_ptr, text + 6
