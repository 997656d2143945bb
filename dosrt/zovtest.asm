; ZOVTEST.COM - draws one non-planar precompiled image through blit_16 at
; pseudo-random places of the 320x200 screen until a key is pressed, then
; prints "N blits / second". The toolkit's zovtest as a DOS program:
;
;   nasm -f bin -o ZOVTEST.COM zovtest.asm        (zovrt.asm on the include path)
;   ZOVTEST BALL.ZOV
;
; The same messages, places and report as zovtest; exit status 0 after a
; report or a run of under one second, 1 after a message that ends it.
; Ctrl+C or Ctrl+Break during the run ends it with status 1 and no report,
; with text mode and vector 0Dh put back, as does a fault the guard refuses.

        org     100h
        bits    16
        cpu     386

SCREEN_WIDTH            equ     320     ; also the row pitch
SCREEN_HEIGHT           equ     200
RANDOM_MULTIPLIER       equ     22695477
TICKS_PER_DAY           equ     1800B0h
TICKS_PER_TEN_SECONDS   equ     182
BUFFER_PARAGRAPHS       equ     1000h   ; 64 KB, right above the program's own 64 KB
MIN_IMAGE_SIZE          equ     8
PLANAR_FIRST_BYTE       equ     8Bh
MODE_LINEAR_320X200     equ     13h
MODE_TEXT               equ     3
VIDEO_SEGMENT           equ     0A000h
STDOUT_HANDLE           equ     1
BREAK_VECTOR            equ     23h
PSP_MEMORY_TOP          equ     2       ; word: the first segment past the program's memory
PSP_COMMAND_TAIL        equ     80h     ; length byte, then the characters, then CR
EXIT_FAILURE            equ     1

start:
        push    cs
        call    _install_wrap_guard     ; the very first thing, before the arguments
        mov     word [_wrap_fault_cleanup], leave_graphics_mode
        mov     [_wrap_fault_cleanup + 2], cs
        mov     dx, end_after_break
        mov     ax, 2500h + BREAK_VECTOR ; DOS puts vector 23h back when the program ends
        int     21h

        call    find_argument
        jnc     .have_argument
        mov     dx, need_image_message
        jmp     fail
.have_argument:
        mov     ax, cs
        add     ax, BUFFER_PARAGRAPHS
        mov     [image_segment], ax
        mov     bx, [PSP_MEMORY_TOP]
        sub     bx, ax
        jb      .no_buffer              ; the program's memory ends below the buffer
        cmp     bx, BUFFER_PARAGRAPHS
        jae     .have_buffer
.no_buffer:
        mov     dx, no_buffer_message
        jmp     fail
.have_buffer:
        call    load_image
        jc      fail_with_name

        mov     es, [image_segment]
        mov     bx, [byte_count]        ; at least 8: the height word lies below FFFFh
        mov     ax, [es:bx - 2]
        mov     [image_height], ax
        cmp     byte [es:0], PLANAR_FIRST_BYTE
        jne     .non_planar
        mov     dx, planar_message
        jmp     fail
.non_planar:
        mov     ax, MODE_LINEAR_320X200
        int     10h
        mov     byte [in_graphics_mode], 1
        xor     ah, ah
        int     1Ah
        mov     [start_ticks], dx
        mov     [start_ticks + 2], cx
        mov     dword [blit_count], 0
.next_blit:
        call    draw_at_random_place
        mov     ah, 0Bh                 ; console status: a key waiting? (and Ctrl+C)
        int     21h
        or      al, al
        jnz     .key
        inc     dword [blit_count]
        jmp     .next_blit
.key:
        xor     ah, ah
        int     1Ah
        mov     [end_ticks], dx
        mov     [end_ticks + 2], cx
        push    cs
        call    leave_graphics_mode

        call    elapsed_seconds         ; EAX
        or      eax, eax
        jz      finish_ok
        mov     ecx, eax
        mov     eax, [blit_count]
        cdq
        idiv    ecx
        mov     di, report_number
        call    store_decimal
        mov     dx, report_number
        mov     cx, di
        sub     cx, dx
        call    write_stdout
        mov     dx, report_message
        call    write_message
finish_ok:
        xor     al, al
        jmp     finish

; DX = a message: printed, then the program ends with status 1.
fail:
        call    write_message
        mov     al, EXIT_FAILURE
; AL = exit status. Text mode and vector 0Dh back on every way out.
finish:
        push    ax
        push    cs
        call    leave_graphics_mode
        push    cs
        call    _remove_wrap_guard
        pop     ax
        mov     ah, 4Ch
        int     21h

; DX = a message holding %s: printed with the image's name in its place.
fail_with_name:
        mov     si, dx
        xor     cx, cx
.before_name:
        cmp     byte [si], '%'
        je      .name
        inc     si
        inc     cx
        jmp     .before_name
.name:
        call    write_stdout            ; the text before the name
        add     si, 2                   ; past the %s
        push    si
        mov     dx, [argument]
        mov     cx, [argument_length]
        call    write_stdout
        pop     dx
        call    write_message
        mov     al, EXIT_FAILURE
        jmp     finish

; Vector 23h: Ctrl+C or Ctrl+Break seen by the console-status call.
end_after_break:
        push    cs
        pop     ds
        mov     al, EXIT_FAILURE
        jmp     finish

; Back to text mode, once. Far: the guard calls it too before it ends the program.
leave_graphics_mode:
        cmp     byte [cs:in_graphics_mode], 0
        je      .done
        mov     byte [cs:in_graphics_mode], 0
        mov     ax, MODE_TEXT
        int     10h
.done:
        retf

; The first word of the command tail, made ASCIIZ in place: argument and
; argument_length. Carry set when there is none.
find_argument:
        mov     si, PSP_COMMAND_TAIL + 1
        mov     cl, [PSP_COMMAND_TAIL]
        xor     ch, ch
        mov     bx, si
        add     bx, cx                  ; the end of the tail
.skip_blanks:
        cmp     si, bx
        jae     .none
        cmp     byte [si], ' '
        je      .blank
        cmp     byte [si], 9
        jne     .found
.blank:
        inc     si
        jmp     .skip_blanks
.found:
        mov     [argument], si
        mov     di, si
.in_word:
        cmp     di, bx
        jae     .word_end
        cmp     byte [di], ' '
        je      .word_end
        cmp     byte [di], 9
        je      .word_end
        cmp     byte [di], 13
        je      .word_end
        inc     di
        jmp     .in_word
.word_end:
        mov     byte [di], 0
        sub     di, si
        mov     [argument_length], di
        clc
        ret
.none:
        stc
        ret

; Reads the named file whole into the image buffer, never past its end:
; two reads of 32 KB fill it, and one more byte read means too large. Carry
; set and DX = the message on a refusal.
load_image:
        mov     dx, [argument]
        mov     ax, 3D00h               ; open for reading
        int     21h
        jnc     .opened
        mov     dx, cannot_open_message
        stc
        ret
.opened:
        mov     bx, ax
        mov     dword [byte_count], 0
        push    ds
        mov     ds, [cs:image_segment]
        xor     dx, dx
        call    read_part
        mov     dx, 8000h
        call    read_part
        pop     ds
        mov     dx, spare_byte
        mov     cx, 1
        call    read_more
        mov     ah, 3Eh                 ; close
        int     21h
        mov     eax, [byte_count]
        mov     dx, too_large_message
        cmp     eax, 10000h
        ja      .refuse
        mov     dx, not_an_image_message
        cmp     eax, MIN_IMAGE_SIZE
        jb      .refuse
        test    al, 3
        jnz     .refuse
        clc
        ret
.refuse:
        stc
        ret

; BX = the file, DS:DX = where: reads up to 32 KB and counts the bytes.
read_part:
        mov     cx, 8000h
; CX = how many at most.
read_more:
        mov     ah, 3Fh
        int     21h
        jc      .done                   ; a read error ends the file there
        movzx   eax, ax
        add     [cs:byte_count], eax
.done:
        ret

; One pass of the timed loop before its key test: a random row, then a
; random column, and one blit_16 of the image into the VGA window there.
draw_at_random_place:
        call    random
        mov     ecx, eax
        mov     ax, SCREEN_HEIGHT
        sub     ax, [image_height]      ; unsigned 16-bit: a height above 200 wraps
        movzx   eax, ax
        imul    eax, ecx
        shr     eax, 15                 ; / 32768, never negative
        push    ax                      ; y
        call    random
        imul    eax, eax, SCREEN_WIDTH
        shr     eax, 15
        push    ax                      ; x
        push    SCREEN_WIDTH
        push    word [image_segment]
        push    0
        push    VIDEO_SEGMENT
        push    0
        push    cs
        call    _blit_16
        add     sp, 14
        ret

; EAX = the next number of the C library's generator (0-32767), which is
; never seeded: the same places on every run.
random:
        mov     eax, [random_state]
        mov     edx, RANDOM_MULTIPLIER
        mul     edx
        inc     eax
        mov     [random_state], eax
        shr     eax, 16
        and     eax, 7FFFh
        ret

; EAX = whole seconds from start_ticks to end_ticks, a run past midnight
; taking one day of ticks on.
elapsed_seconds:
        mov     eax, [end_ticks]
        cmp     eax, [start_ticks]
        jae     .same_day
        add     eax, TICKS_PER_DAY
.same_day:
        sub     eax, [start_ticks]
        imul    eax, eax, 10
        cdq
        mov     ecx, TICKS_PER_TEN_SECONDS
        idiv    ecx
        ret

; EAX (not negative) in decimal at DS:DI; DI ends past the last digit.
store_decimal:
        mov     ecx, 10
        xor     bx, bx
.divide:
        xor     edx, edx
        div     ecx
        push    dx
        inc     bx
        or      eax, eax
        jnz     .divide
.store:
        pop     ax
        add     al, '0'
        mov     [di], al
        inc     di
        dec     bx
        jnz     .store
        ret

; DX = a message ending in '$' (not written), to standard output.
write_message:
        mov     si, dx
        xor     cx, cx
.measure:
        cmp     byte [si], '$'
        je      write_stdout
        inc     si
        inc     cx
        jmp     .measure
; DS:DX, CX bytes, to standard output.
write_stdout:
        mov     bx, STDOUT_HANDLE
        mov     ah, 40h
        int     21h
        ret

%include "zovrt.asm"

need_image_message      db      "I need an .ZOV to test", 13, 10, "$"
no_buffer_message       db      "Could not allocate 64k buffer for zov", 13, 10, "$"
cannot_open_message     db      "Could not open %s", 13, 10, "$"
too_large_message       db      "zovfile too large: %s", 13, 10, "$"
not_an_image_message    db      "not a zov file: %s", 13, 10, "$"
planar_message          db      "Only non-planar zov's for this example, Please.", 13, 10, "$"
report_message          db      " blits / second", 13, 10, "$"

        align   4
random_state            dd      1
blit_count              dd      0
byte_count              dd      0
start_ticks             dd      0
end_ticks               dd      0
image_segment           dw      0
image_height            dw      0
argument                dw      0
argument_length         dw      0
in_graphics_mode        db      0
spare_byte              db      0
report_number           times 12 db 0
