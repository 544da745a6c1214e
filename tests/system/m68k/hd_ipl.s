| The boot program of the hard-disk images the tests build (records 0-3 of the unit,
| which the IPL ROM loads at 0x2000 and enters when the first byte is a BRA). It reads
| HUMAN.SYS, which the test stores contiguously, in one disk call and starts it as the
| floppy boot sector does: the X file's code and data at 0x6800 (its 64-byte header in
| front), the BSS cleared, D7 the boot unit.

        .text
        .globl  _start
_start:
        bra.s   go
        .word   0
record: .long   0               | first record of HUMAN.SYS (the test fills it in)
length: .long   0               | bytes to read, header included, in whole records

go:
        lea     0x2000,%sp
        move.w  #0x8000,%d7     | SASI unit 0
        move.w  %d7,%d1
        move.l  record(%pc),%d2
        move.l  length(%pc),%d3
        lea     0x67c0,%a1
        moveq   #0x46,%d0       | read
        trap    #15
        tst.l   %d0
        bne.s   failed
        lea     0x67c0,%a0
        cmpi.w  #0x4855,(%a0)   | "HU"
        bne.s   failed
        movea.l 4(%a0),%a2      | base address
        movea.l 8(%a0),%a1      | entry
        move.l  12(%a0),%d2     | text
        add.l   16(%a0),%d2     | data
        move.l  20(%a0),%d1     | bss
        adda.l  %d2,%a2
clear:
        subq.l  #1,%d1
        bcs.s   start
        clr.b   (%a2)+
        bra.s   clear
start:
        jmp     (%a1)
failed:
        bra.s   failed
