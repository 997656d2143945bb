// The handlers of the instruction forms, named after the manual's operand
// notation (e = ModR/M operand, g = ModR/M reg, i = immediate, r = register
// in the opcode). Sized handlers take S = 8, 16 or 32, the operand size;
// a handler reads its variant (ALU operation, condition, direction) from
// the opcode or the reg field of the decoded instruction.
#pragma once
#include "cpu_internal.h"

#define CPU_HANDLER(name) int name(CpuState& cpu, const Decoded& d)
#define CPU_SIZED_HANDLER(name) template <int S> CPU_HANDLER(name)
#define CPU_INSTANTIATE_16_32(name)                        \
    template int name<16>(CpuState&, const Decoded&); \
    template int name<32>(CpuState&, const Decoded&)
#define CPU_INSTANTIATE_8_16_32(name)                     \
    template int name<8>(CpuState&, const Decoded&); \
    CPU_INSTANTIATE_16_32(name)

// cpu_alu.cpp: arithmetic, logic, shifts, multiply and divide, bit forms
CPU_SIZED_HANDLER(alu_e_g);       // 00 01 08 09 ... 38 39   op Ev,Gv
CPU_SIZED_HANDLER(alu_g_e);       // 02 03 0A 0B ... 3A 3B   op Gv,Ev
CPU_SIZED_HANDLER(alu_acc_i);     // 04 05 0C 0D ... 3C 3D   op AL/eAX,imm
CPU_SIZED_HANDLER(alu_e_i);       // 80 81 82 83             op Ev,imm
CPU_SIZED_HANDLER(inc_dec_r);     // 40-4F                   inc/dec r
CPU_SIZED_HANDLER(inc_dec_e);     // FE/0 FE/1 FF/0 FF/1     inc/dec Ev
CPU_SIZED_HANDLER(test_e_g);      // 84 85
CPU_SIZED_HANDLER(test_acc_i);    // A8 A9
CPU_SIZED_HANDLER(test_e_i);      // F6/0 F6/1 F7/0 F7/1
CPU_SIZED_HANDLER(not_e);         // F6/2 F7/2
CPU_SIZED_HANDLER(neg_e);         // F6/3 F7/3
CPU_SIZED_HANDLER(mul_e);         // F6/4 F7/4
CPU_SIZED_HANDLER(imul_e);        // F6/5 F7/5
CPU_SIZED_HANDLER(div_e);         // F6/6 F7/6
CPU_SIZED_HANDLER(idiv_e);        // F6/7 F7/7
CPU_SIZED_HANDLER(imul_g_e_i);    // 69 6B                   imul Gv,Ev,imm
CPU_SIZED_HANDLER(imul_g_e);      // 0F AF                   imul Gv,Ev
CPU_SIZED_HANDLER(shift_e_i);     // C0 C1 D0 D1             shift Ev,imm8 / 1
CPU_SIZED_HANDLER(shift_e_cl);    // D2 D3                   shift Ev,CL
CPU_SIZED_HANDLER(shift_double);  // 0F A4 A5 AC AD          shld/shrd Ev,Gv,imm8/CL
CPU_SIZED_HANDLER(bt_e_g);        // 0F A3 AB B3 BB          bt/bts/btr/btc Ev,Gv
CPU_SIZED_HANDLER(bt_e_i);        // 0F BA /4-/7             bt/bts/btr/btc Ev,imm8
CPU_SIZED_HANDLER(bit_scan);      // 0F BC BD                bsf/bsr Gv,Ev
CPU_SIZED_HANDLER(movzx_g_eb);    // 0F B6
CPU_SIZED_HANDLER(movzx_g_ew);    // 0F B7
CPU_SIZED_HANDLER(movsx_g_eb);    // 0F BE
CPU_SIZED_HANDLER(movsx_g_ew);    // 0F BF
CPU_SIZED_HANDLER(cbw);           // 98                      cbw/cwde
CPU_SIZED_HANDLER(cwd);           // 99                      cwd/cdq
CPU_HANDLER(setcc_e);             // 0F 90-9F
CPU_HANDLER(daa);                 // 27
CPU_HANDLER(das);                 // 2F
CPU_HANDLER(aaa);                 // 37
CPU_HANDLER(aas);                 // 3F
CPU_HANDLER(aam);                 // D4
CPU_HANDLER(aad);                 // D5
CPU_HANDLER(salc);                // D6

// cpu_execute.cpp: moves, exchanges, stack, flags, ports, native stubs
CPU_SIZED_HANDLER(mov_e_g);       // 88 89
CPU_SIZED_HANDLER(mov_g_e);       // 8A 8B
CPU_SIZED_HANDLER(mov_e_i);       // C6 C7
CPU_SIZED_HANDLER(mov_r_i);       // B0-BF
CPU_SIZED_HANDLER(mov_acc_m);     // A0 A1
CPU_SIZED_HANDLER(mov_m_acc);     // A2 A3
CPU_SIZED_HANDLER(mov_e_sreg);    // 8C
CPU_HANDLER(mov_sreg_e);          // 8E
CPU_SIZED_HANDLER(lea_g_m);       // 8D
CPU_SIZED_HANDLER(load_far_ptr);  // C4 C5 0F B2 B4 B5       les/lds/lss/lfs/lgs
CPU_SIZED_HANDLER(xchg_e_g);      // 86 87
CPU_SIZED_HANDLER(xchg_acc_r);    // 90-97
CPU_HANDLER(xlat);                // D7
CPU_HANDLER(lahf);                // 9F
CPU_HANDLER(sahf);                // 9E
CPU_SIZED_HANDLER(push_r);        // 50-57
CPU_SIZED_HANDLER(pop_r);         // 58-5F
CPU_SIZED_HANDLER(push_sreg);     // 06 0E 16 1E 0F A0 0F A8
CPU_SIZED_HANDLER(pop_sreg);      // 07 17 1F 0F A1 0F A9
CPU_SIZED_HANDLER(push_i);        // 68 6A
CPU_SIZED_HANDLER(push_e);        // FF/6
CPU_SIZED_HANDLER(pop_e);         // 8F/0
CPU_SIZED_HANDLER(pusha);         // 60
CPU_SIZED_HANDLER(popa);          // 61
CPU_SIZED_HANDLER(pushf);         // 9C
CPU_SIZED_HANDLER(popf);          // 9D
CPU_SIZED_HANDLER(enter);         // C8
CPU_SIZED_HANDLER(leave);         // C9
CPU_SIZED_HANDLER(in_acc_i);      // E4 E5
CPU_SIZED_HANDLER(out_i_acc);     // E6 E7
CPU_SIZED_HANDLER(in_acc_dx);     // EC ED
CPU_SIZED_HANDLER(out_dx_acc);    // EE EF
CPU_HANDLER(flag_op);             // F5 F8 F9 FA FB FC FD    cmc clc stc cli sti cld std
CPU_HANDLER(nop);                 // 90 9B (wait)
CPU_HANDLER(hlt);                 // F4
CPU_HANDLER(native_stub);         // 0F FF nn nn             (ROM stubs only)
CPU_HANDLER(unsupported);         // invalid or unimplemented

// cpu_flow.cpp: jumps, calls, returns, loops, interrupts
CPU_HANDLER(jcc);                 // 70-7F 0F 80-8F
CPU_SIZED_HANDLER(jmp_rel);       // EB E9
CPU_SIZED_HANDLER(jmp_far);       // EA
CPU_SIZED_HANDLER(jmp_e);         // FF/4
CPU_SIZED_HANDLER(jmp_far_m);     // FF/5
CPU_SIZED_HANDLER(call_rel);      // E8
CPU_SIZED_HANDLER(call_e);        // FF/2
CPU_SIZED_HANDLER(call_far_i);    // 9A
CPU_SIZED_HANDLER(call_far_m);    // FF/3
CPU_SIZED_HANDLER(ret_near);      // C3 C2
CPU_SIZED_HANDLER(ret_far);       // CB CA
CPU_SIZED_HANDLER(iret);          // CF
CPU_HANDLER(loop);                // E0 E1 E2                loopne/loope/loop
CPU_HANDLER(jcxz);                // E3
CPU_HANDLER(int3);                // CC
CPU_HANDLER(int_i);               // CD
CPU_HANDLER(into);                // CE
CPU_SIZED_HANDLER(bound);         // 62

// cpu_string.cpp: string instructions with their repeat prefixes
CPU_SIZED_HANDLER(movs);          // A4 A5
CPU_SIZED_HANDLER(cmps);          // A6 A7
CPU_SIZED_HANDLER(stos);          // AA AB
CPU_SIZED_HANDLER(lods);          // AC AD
CPU_SIZED_HANDLER(scas);          // AE AF
CPU_SIZED_HANDLER(ins);           // 6C 6D
CPU_SIZED_HANDLER(outs);          // 6E 6F
