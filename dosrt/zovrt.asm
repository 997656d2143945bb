; zovrt.asm - the image host runtime for DOS programs, in real-mode code for
; an 80386: the blit entries that far-call a precompiled image (.ZOV) and the
; segment-wrap guard on interrupt vector 0Dh.
;
;   nasm -f obj zovrt.asm        OMF object for the DOS C compilers' linkers
;   %include "zovrt.asm"         inside a NASM program of one segment (.COM, -f bin)
;
; Calling convention: that of the DOS C compilers' large memory model, cdecl.
;   - Every entry is a far procedure (RETF); the caller pushes the arguments
;     right to left and pops them after the return.
;   - A far pointer is pushed as two words, the segment first, so that the
;     offset lies at the lower address; a 16-bit argument is one word, a
;     32-bit argument two words (the high word first).
;   - SI, DI, BP, DS, SS and SP are preserved; AX, BX, CX, DX, ES and the
;     flags are the callee's, except where an entry below gives back more.
;   - The public names carry the C compilers' leading underscore (_blit_16).
;     Data lives in _DATA of DGROUP; the entries load DS themselves.
;
; Entries (the argument order is the same for all three: destination, image,
; pitch, x, y; the destination is the surface's pixel (0,0)):
;
;   blit_32(void far *dst, void far *img, unsigned long pitch, unsigned long x, unsigned long y)
;       DS = dst segment, EDI = dst offset + pitch*y + x (32-bit), EBX = pitch.
;       Gives back all eight 32-bit general registers and DS.
;   blit_16(void far *dst, void far *img, unsigned pitch, unsigned x, unsigned y)
;       DS = dst segment, DI = dst offset + pitch*y + x (16-bit, wrapping),
;       BX = pitch; the upper halves of EDI and EBX are left alone.
;       Gives back the low halves of the eight general registers and DS.
;   blit_normalized(void far *dst, void far *img, unsigned pitch, unsigned x, unsigned y)
;       The linear position dst offset + pitch*y + x (32-bit) is folded into
;       DS, so that DI < 16 (DI < 64 for a planar image, first word 0CF8Bh).
;       Gives back SI, DI, BP and DS; AX = the offset handed over, BX = pitch,
;       CX = the unit (16 or 64), DX = the segment handed over, ES = img segment.
;   install_wrap_guard(void)  saves vector 0Dh (int 21h/35h) in saved_fault_vector
;       and points it at wrap_guard_handler (int 21h/25h). One level only.
;   remove_wrap_guard(void)   puts saved_fault_vector back (int 21h/25h).
;
; ES, the upper halves the entries do not name and the flags are whatever the
; image leaves. The entries check nothing: the caller answers for the
; destination, the position and the image.

        bits    16
        cpu     386

PLANAR_SIGNATURE        equ     0CF8Bh  ; mov cx,di: the first word of a planar image
FAULT_VECTOR            equ     0Dh
OPERAND_SIZE_PREFIX     equ     66h
STORE_WORD_OPCODE       equ     0C7h
MODRM_DI_DISP8          equ     45h
MODRM_DI_DISP16         equ     85h
WORD_STORE_LENGTH       equ     6
DWORD_STORE_SHORT_LENGTH equ    8
DWORD_STORE_LONG_LENGTH equ     9
LAST_WORD_START         equ     0FFFFh  ; a word store from here on straddles the segment end
LAST_DWORD_START        equ     0FFFDh  ; and a doubleword store from here on
STDERR_HANDLE           equ     2
FAULT_EXIT_STATUS       equ     1

; An OMF object has a code segment of its own and its data in DGROUP, as the
; C compilers expect; a one-segment program (-f bin) holds both in CS.
%ifidn __?OUTPUT_FORMAT?__, obj
        segment _DATA public class=DATA use16
        group   DGROUP _DATA
        segment ZOVRT_TEXT public class=CODE use16
  %define ZOVRT_DATA_SECTION    segment _DATA
  %define ZOVRT_CODE_SECTION    segment ZOVRT_TEXT
  %macro load_data_segment 0
        mov     ax, DGROUP
        mov     ds, ax
  %endmacro
%else
  %define ZOVRT_DATA_SECTION
  %define ZOVRT_CODE_SECTION
  %macro load_data_segment 0
        push    cs
        pop     ds
  %endmacro
%endif

        global  _blit_32, _blit_16, _blit_normalized
        global  _install_wrap_guard, _remove_wrap_guard, _wrap_guard_handler
        global  _saved_fault_vector, _wrap_fault_cleanup

; ---- blit_32 --------------------------------------------------------------
; Frame after pushad and push ds: the arguments start 2 + 32 + 4 bytes up.
B32_DESTINATION equ     38
B32_IMAGE       equ     42
B32_PITCH       equ     46
B32_X           equ     50
B32_Y           equ     54

_blit_32:
        pushad
        push    ds
        mov     bp, sp
        xor     edi, edi                ; DI comes from the destination, the upper half stays 0
        lds     di, [bp + B32_DESTINATION]
        mov     ebx, [bp + B32_PITCH]
        mov     eax, [bp + B32_Y]
        mul     ebx                     ; EDX:EAX = y * pitch; the low half is kept
        add     eax, [bp + B32_X]
        add     edi, eax
        call    far [bp + B32_IMAGE]
        pop     ds
        popad
        retf

; ---- blit_16 --------------------------------------------------------------
; Frame after pusha and push ds: the arguments start 2 + 16 + 4 bytes up.
B16_DESTINATION equ     22
B16_IMAGE       equ     26
B16_PITCH       equ     30
B16_X           equ     32
B16_Y           equ     34

_blit_16:
        pusha
        push    ds
        mov     bp, sp
        lds     di, [bp + B16_DESTINATION]
        mov     bx, [bp + B16_PITCH]
        mov     ax, [bp + B16_Y]
        mul     bx                      ; DX:AX = y * pitch; AX is kept
        add     ax, [bp + B16_X]
        add     di, ax
        call    far [bp + B16_IMAGE]
        pop     ds
        popa
        retf

; ---- blit_normalized ------------------------------------------------------
; Frame after push bp: the arguments start 2 + 4 bytes up. The arithmetic
; uses 16-bit registers only, so the upper halves stay the caller's.
BN_DESTINATION  equ     6
BN_SEGMENT      equ     8
BN_IMAGE        equ     10
BN_PITCH        equ     14
BN_X            equ     16
BN_Y            equ     18

_blit_normalized:
        push    bp
        mov     bp, sp
        mov     ax, [bp + BN_Y]
        mul     word [bp + BN_PITCH]    ; DX:AX = y * pitch
        add     ax, [bp + BN_X]
        adc     dx, 0
        add     ax, [bp + BN_DESTINATION]
        adc     dx, 0                   ; at most 2^32 - 1: never a carry out of DX
        les     bx, [bp + BN_IMAGE]
        cmp     word [es:bx], PLANAR_SIGNATURE
        je      .planar
        mov     cx, 16                  ; one paragraph of bytes
        mov     bx, ax
        and     bx, 15
        shrd    ax, dx, 4               ; the low 16 bits of linear / 16
        jmp     .call
.planar:
        mov     cx, 64                  ; one paragraph in each of the four planes
        mov     bx, ax
        and     bx, 63
        shrd    ax, dx, 6
.call:
        add     ax, [bp + BN_SEGMENT]
        mov     dx, ax                  ; DX = segment
        mov     ax, bx                  ; AX = offset
        mov     bx, [bp + BN_PITCH]
        pusha
        push    ds
        mov     ds, dx
        mov     di, ax
        call    far [bp + BN_IMAGE]
        pop     ds
        popa
        pop     bp
        retf

; ---- The segment-wrap guard -----------------------------------------------

_install_wrap_guard:
        push    ds
        mov     ax, 3500h + FAULT_VECTOR
        int     21h                     ; ES:BX = the vector now
        load_data_segment
        mov     [_saved_fault_vector], bx
        mov     [_saved_fault_vector + 2], es
        push    cs
        pop     ds
        mov     dx, _wrap_guard_handler
        mov     ax, 2500h + FAULT_VECTOR
        int     21h
        pop     ds
        retf

_remove_wrap_guard:
        push    ds
        load_data_segment
        lds     dx, [_saved_fault_vector]
        mov     ax, 2500h + FAULT_VECTOR
        int     21h
        pop     ds
        retf

; Entered through vector 0Dh only. A word store C7 85, or a doubleword store
; 66 C7 45 / 66 C7 85, whose bytes run past offset FFFFh of DS is skipped
; whole and the image resumes after it with its flags as they were. DX (= BX)
; and ES (= the faulting CS) are the scratch registers; the two words of the
; frame that hold CS:IP are the only stack used, AX and CX parked there while
; the store is examined. Anything else - another instruction, a store that
; fits (a software INT 0Dh, interrupt line 5) - is refused: see .refuse.
_wrap_guard_handler:
        mov     dx, bx
        pop     bx                      ; faulting IP
        pop     es                      ; faulting CS
        push    ax
        push    cx
        cmp     byte [es:bx], OPERAND_SIZE_PREFIX
        je      .doubleword
        cmp     byte [es:bx], STORE_WORD_OPCODE
        jne     .refuse
        cmp     byte [es:bx + 1], MODRM_DI_DISP16
        jne     .refuse
        mov     al, [es:bx + 2]         ; bytes one by one: a word read could straddle too
        mov     ah, [es:bx + 3]
        add     ax, di
        cmp     ax, LAST_WORD_START
        jb      .refuse
        mov     cx, WORD_STORE_LENGTH
        jmp     .drop
.doubleword:
        cmp     byte [es:bx + 1], STORE_WORD_OPCODE
        jne     .refuse
        cmp     byte [es:bx + 2], MODRM_DI_DISP8
        je      .doubleword_short
        cmp     byte [es:bx + 2], MODRM_DI_DISP16
        jne     .refuse
        mov     al, [es:bx + 3]
        mov     ah, [es:bx + 4]
        mov     cx, DWORD_STORE_LONG_LENGTH
        jmp     .doubleword_address
.doubleword_short:
        mov     al, [es:bx + 3]
        cbw                             ; the 8-bit displacement is signed
        mov     cx, DWORD_STORE_SHORT_LENGTH
.doubleword_address:
        add     ax, di
        cmp     ax, LAST_DWORD_START
        jb      .refuse
.drop:
        add     bx, cx
        pop     cx
        pop     ax
        push    es                      ; the frame again: CS, then IP after the store
        push    bx
        mov     bx, dx
        iret

; Not a straddling image store: vector 0Dh gets its saved value back (DOS
; would not restore it), the program's cleanup routine runs if it set one,
; "segment wrap fault at SSSS:OOOO" goes to standard error and the program
; ends with status 1.
.refuse:
        sti
        mov     si, bx                  ; ES:SI = where the fault was
        load_data_segment
        mov     ax, es
        mov     di, fault_message_segment
        call    store_hex_word
        mov     ax, si
        mov     di, fault_message_offset
        call    store_hex_word
        push    ds
        lds     dx, [_saved_fault_vector]
        mov     ax, 2500h + FAULT_VECTOR
        int     21h
        pop     ds
        mov     ax, [_wrap_fault_cleanup]
        or      ax, [_wrap_fault_cleanup + 2]
        jz      .report
        call    far [_wrap_fault_cleanup]
        load_data_segment
.report:
        mov     ah, 40h
        mov     bx, STDERR_HANDLE
        mov     cx, fault_message_length
        mov     dx, fault_message
        int     21h
        mov     ax, 4C00h + FAULT_EXIT_STATUS
        int     21h

; Writes AX as four upper-case hexadecimal digits at DS:DI.
store_hex_word:
        mov     cx, 4
.digit:
        rol     ax, 4
        mov     bl, al
        and     bl, 0Fh
        add     bl, '0'
        cmp     bl, '9'
        jbe     .store
        add     bl, 'A' - '0' - 10
.store:
        mov     [di], bl
        inc     di
        loop    .digit
        ret

        ZOVRT_DATA_SECTION
; What vector 0Dh held before install_wrap_guard; null until the first install.
_saved_fault_vector:
        dd      0
; A far routine the guard calls, with DS = DGROUP (CS in a one-segment
; program), before it ends the program on a fault it refuses: the place to
; put the screen back in text mode. Null: none.
_wrap_fault_cleanup:
        dd      0
fault_message:
        db      "segment wrap fault at "
fault_message_segment:
        db      "SSSS:"
fault_message_offset:
        db      "OOOO", 13, 10
fault_message_length equ $ - fault_message
        ZOVRT_CODE_SECTION
