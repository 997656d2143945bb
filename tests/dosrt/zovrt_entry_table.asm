; The runtime as one flat binary for the tests, loaded at offset 0 of a
; segment: a table of four-byte slots at fixed offsets, then the runtime.
;
;   0   jmp blit_32            12  jmp install_wrap_guard    20  dw handler offset
;   4   jmp blit_16            16  jmp remove_wrap_guard     22  dw saved_fault_vector offset
;   8   jmp blit_normalized                                  24  dw wrap_fault_cleanup offset
        org     0
        bits    16
        jmp     near _blit_32
        nop
        jmp     near _blit_16
        nop
        jmp     near _blit_normalized
        nop
        jmp     near _install_wrap_guard
        nop
        jmp     near _remove_wrap_guard
        nop
        dw      _wrap_guard_handler
        dw      _saved_fault_vector
        dw      _wrap_fault_cleanup

%include "zovrt.asm"
