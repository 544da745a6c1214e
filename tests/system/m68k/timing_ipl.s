| The boot program of the timing tests' hard-disk image (records 0-3 of the unit, which
| the IPL ROM loads at 0x2000 and enters). It measures the CPU against the machine's
| clocks and leaves the figures at 0x1000:
|   +0  the MFP's timer D interrupts counted during a DBRA delay loop of 20000 passes
|       (timer D in delay mode, prescale 4, data 100: one interrupt each 101 x 4 MFP
|       clocks; the handler adds one to +0 and returns)
|   +4  the H-sync pulses left in the display after a busy loop (SUBQ.W/BNE.S, 3000
|       passes) that starts as the display does: the busy loop's end in raster lines
|   +8  0x600D600D once both are done
| and then waits with STOP.

        .text
        .globl  _start
        .equ    RESULT, 0x1000
        .equ    MFP, 0xe88001           | GPIP; the registers follow at odd addresses
        .equ    IERB, 8
        .equ    IMRB, 20
        .equ    VR, 22
        .equ    TCDCR, 28
        .equ    TDDR, 36
_start:
        bra.s   go
        .word   0
        .long   0
        .long   0

go:
        move.w  #0x2700,%sr
        lea     0x2000,%sp
        lea     MFP,%a0
        clr.l   RESULT
        clr.l   RESULT+4
        clr.l   RESULT+8
        clr.b   6(%a0)                  | IERA: no channel
        clr.b   IERB(%a0)
        move.b  #0x40,VR(%a0)           | vectors 0x40-0x4F, end of interrupt at once
        move.l  #tick,0x44*4            | timer D's vector
        move.b  #0x00,TCDCR(%a0)        | timers C and D stopped
        move.b  #100,TDDR(%a0)
        move.b  #0x10,IERB(%a0)         | timer D
        move.b  #0x10,IMRB(%a0)
        move.b  #0x01,TCDCR(%a0)        | timer D: delay mode, prescale 4
        move.w  #0x2500,%sr             | the MFP's level 6 comes in
        move.w  #19999,%d0
delay:  dbra    %d0,delay
        move.w  #0x2700,%sr
        move.b  #0x00,TCDCR(%a0)
        clr.b   IERB(%a0)

| The raster: wait for the display's start (V-DISP, GPIP bit 4, rising), run the busy
| loop, then count the H-sync pulses (GPIP bit 7) until the display ends.
vblank: btst    #4,(%a0)
        bne.s   vblank
vdisp:  btst    #4,(%a0)
        beq.s   vdisp
        move.w  #3000,%d0
busy:   subq.w  #1,%d0
        bne.s   busy
        moveq   #0,%d1
line:   btst    #4,(%a0)
        beq.s   counted
        btst    #7,(%a0)
        beq.s   line
        addq.l  #1,%d1
high:   btst    #7,(%a0)
        bne.s   high
        bra.s   line
counted:
        move.l  %d1,RESULT+4
        move.l  #0x600D600D,RESULT+8
done:   stop    #0x2700
        bra.s   done

tick:   addq.l  #1,RESULT
        rte
