/* zovrt.h - the image host runtime for DOS C programs (zovrt.asm).
 *
 * Draws precompiled images (.ZOV files) by far-calling them, and guards
 * against the word and doubleword stores that run past the end of a 64 KB
 * segment. Needs an 80386 (blit_32, and images with doubleword stores) or an
 * 80186 (the rest). Assemble zovrt.asm with `nasm -f obj zovrt.asm` and link
 * zovrt.obj with the program; the functions are far and cdecl, so any memory
 * model calls them, and the large model is the natural one.
 *
 * ZOVRT_FAR and ZOVRT_CDECL default to the keywords that Borland, Microsoft
 * and Watcom C accept; define them before including this header if a
 * compiler spells them otherwise (for instance __far and __cdecl).
 */
#ifndef ZOVRT_H
#define ZOVRT_H

#ifndef ZOVRT_FAR
#define ZOVRT_FAR far
#endif
#ifndef ZOVRT_CDECL
#define ZOVRT_CDECL cdecl
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The first word of a planar image (mov cx,di). */
#define ZOVRT_PLANAR_SIGNATURE 0xCF8B

/* Each blit far-calls the image at `image` with DS:DI at the place of pixel
 * (x, y) of the surface whose pixel (0, 0) is `destination`, and BX = pitch,
 * the row pitch in pixels. They check nothing and keep no state. */

/* DS = destination segment, EDI = destination offset + pitch * y + x in
 * 32-bit arithmetic. Gives back the eight 32-bit general registers. */
void ZOVRT_FAR ZOVRT_CDECL blit_32(void ZOVRT_FAR *destination, void ZOVRT_FAR *image,
                                   unsigned long pitch, unsigned long x, unsigned long y);

/* DS = destination segment, DI = destination offset + pitch * y + x in
 * 16-bit arithmetic, wrapping at 64 KB: install the wrap guard when a store
 * may reach the end of the segment. */
void ZOVRT_FAR ZOVRT_CDECL blit_16(void ZOVRT_FAR *destination, void ZOVRT_FAR *image,
                                   unsigned pitch, unsigned x, unsigned y);

/* The linear position folded into DS, so that DI < 16 (DI < 64 for a planar
 * image): no store of an image that fits in 64 KB - 16 can straddle the end
 * of a segment. The usual entry for drawing on the screen. */
void ZOVRT_FAR ZOVRT_CDECL blit_normalized(void ZOVRT_FAR *destination, void ZOVRT_FAR *image,
                                           unsigned pitch, unsigned x, unsigned y);

/* The segment-wrap guard on interrupt vector 0Dh: a word or doubleword store
 * of an image that straddles offset FFFFh is dropped and the image goes on.
 * Install once and remove once (atexit(remove_wrap_guard) is the shape it
 * has); any other fault through the vector ends the program with
 * "segment wrap fault at SSSS:OOOO" on standard error and exit status 1,
 * after putting vector 0Dh back and calling wrap_fault_cleanup. */
void ZOVRT_FAR ZOVRT_CDECL install_wrap_guard(void);
void ZOVRT_FAR ZOVRT_CDECL remove_wrap_guard(void);

/* The handler itself: never called, only pointed at by vector 0Dh. */
void ZOVRT_FAR ZOVRT_CDECL wrap_guard_handler(void);

/* What vector 0Dh held before install_wrap_guard; null until then. */
extern void ZOVRT_FAR *saved_fault_vector;

/* Called (far, with DS at the program's data group) before the guard ends
 * the program on a fault it refuses; null for none. Put the screen back in
 * text mode there, so that the message can be read. */
extern void (ZOVRT_FAR *wrap_fault_cleanup)(void);

#ifdef __cplusplus
}
#endif

#endif
