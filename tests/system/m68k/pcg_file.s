| PCGFILE.R: loads its sprite patterns from a file straight into the sprite controller's
| pattern memory, as games do, and shows them. The file named on the command line is read
| by one DOS READ of 8192 bytes (8 x 8 patterns 0-255) into 0xEB8000; 64 sprites then show
| the 16 x 16 patterns 0-63 in an 8 x 8 grid on a 512 x 512 screen, in palette block 1,
| whose colour c is the grey 2c. The program prints "READ " and the READ's result in hex
| and waits for ever. Position-independent: Human68k runs it where it loads it.

        .text
        .globl  _start
_start:
        addq.l  #1,%a2          | the command line: a length byte, then the text
skip:
        cmpi.b  #' ',(%a2)
        bne.s   named
        addq.l  #1,%a2
        bra.s   skip
named:
        clr.l   -(%sp)
        .word   0xFF20          | _SUPER: the devices are the supervisor's
        addq.l  #4,%sp

        moveq   #0x10,%d0       | _CRTMOD 0: 512 x 512, 16 colours, 31 kHz
        moveq   #0,%d1
        trap    #15
        move.l  #0xC0,%d0       | _SP_INIT
        trap    #15

        clr.w   -(%sp)          | read only
        move.l  %a2,-(%sp)
        .word   0xFF3D          | _OPEN
        addq.l  #6,%sp
        move.l  %d0,%d7
        bmi.s   report
        move.l  #8192,-(%sp)
        move.l  #0xEB8000,-(%sp)
        move.w  %d7,-(%sp)
        .word   0xFF3F          | _READ
        lea     10(%sp),%sp
        move.l  %d0,%d6
        move.w  %d7,-(%sp)
        .word   0xFF3E          | _CLOSE
        addq.l  #2,%sp
        move.l  %d6,%d7

report:
        lea     digits(%pc),%a0
        moveq   #7,%d2
hex:
        rol.l   #4,%d7
        move.b  %d7,%d0
        andi.b  #15,%d0
        addi.b  #'0',%d0
        cmpi.b  #'9',%d0
        bls.s   digit
        addq.b  #7,%d0
digit:
        move.b  %d0,(%a0)+
        dbra    %d2,hex
        pea     message(%pc)
        .word   0xFF09          | _PRINT
        addq.l  #4,%sp

        lea     0xE82220,%a0    | palette block 1: colour c is grey 2c
        clr.w   (%a0)+
        moveq   #1,%d0
grey:
        move.w  %d0,%d1
        mulu.w  #0x1084,%d1
        move.w  %d1,(%a0)+
        addq.w  #1,%d0
        cmpi.w  #16,%d0
        bne.s   grey

        lea     0xEB0000,%a0    | sprite k: column k % 8, row k / 8, 48 pixels apart
        moveq   #0,%d0
table:
        move.w  %d0,%d1
        andi.w  #7,%d1
        mulu.w  #48,%d1
        addi.w  #16+32,%d1
        move.w  %d1,(%a0)+      | X
        move.w  %d0,%d1
        lsr.w   #3,%d1
        mulu.w  #48,%d1
        addi.w  #16+80,%d1
        move.w  %d1,(%a0)+      | Y
        move.w  %d0,%d1
        ori.w   #0x0100,%d1
        move.w  %d1,(%a0)+      | pattern k, palette block 1
        move.w  #3,(%a0)+       | in front of both BG planes
        addq.w  #1,%d0
        cmpi.w  #64,%d0
        bne.s   table

        move.l  #0xC1,%d0       | _SP_ON
        trap    #15
wait:
        bra.s   wait

message:
        .ascii  "READ "
digits:
        .ascii  "00000000"
        .byte   13,10,0
        .even
