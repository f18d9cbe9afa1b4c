#pragma once
// Pixels copied, scaled and blended exactly as SDL's software renderer copies
// a texture made from a surface, but worked out here: a screenshot can then
// scale only the part of a big picture that shows, from just that part
// decoded or straight from the decoder's rows, and a window can keep a
// picture scaled to the size it is drawn at instead of scaling it again every
// frame.
//
// The renderer scales with a bilinear filter in fixed point: source positions
// step in 16.16 from the centre of each output pixel, weights have 7 bits, the
// two source rows are mixed first and the sums kept whole, then the two
// columns, then the result is shifted down once. That is what its SIMD code
// does on x86 and ARM alike; this does the same in plain C++.
//
// Only surfaces that the software renderer keeps in a texture as they are
// qualify (see copiesAsIs); for any other SDL converts the pixels first.
#include <SDL_blendmode.h>

#include <cstdint>
#include <functional>

struct SDL_Rect;
struct SDL_Surface;

namespace engine {

// Four bytes a pixel in one of the software renderer's texture formats, no
// colour key, no RLE.
bool copiesAsIs(const SDL_Surface* surface);

// Sides longer than this are left to SDL: the filter's fixed point would
// overflow.
constexpr int kLongestScaledSide = 32767;

// The source pixels that scaling `part` to width x height reads for the
// output pixels `window` (in the scaled picture's coordinates).
SDL_Rect scaledFootprint(const SDL_Rect& part, int width, int height, const SDL_Rect& window);

// Writes the output pixels `window` of `part` of `src` scaled to width x height
// into `out`, rows `pitch` bytes apart, in `src`'s format. Only the footprint
// has to lie inside `src`; `part` may reach beyond it.
void scaleLinear(const SDL_Surface* src, const SDL_Rect& part, int width, int height,
                 const SDL_Rect& window, void* out, int pitch);

// A source handed over a row at a time, such as a picture being decoded:
// row(y) gives row y of it, four bytes a pixel in one of the formats
// copiesAsIs takes, or null when there is no more. The rows asked for only
// move down, and never back past the two latest.
using SourceRow = std::function<const void*(int y)>;

// Writes the whole of `part` (in the source's rows and columns) scaled to
// width x height into `out`, rows `pitch` bytes apart, the same pixels as
// scaleLinear. False when a row could not be had.
bool scaleRowsLinear(const SourceRow& row, const SDL_Rect& part, int width, int height, void* out,
                     int pitch);

// Draws `part` of `src` into `dst` of `target`: scaled when the sizes differ,
// clipped to the target, tinted and blended with `src`'s colour and alpha mods
// and blend mode. Only the footprint of what shows has to lie inside `src`.
void copyLikeSoftwareRenderer(SDL_Surface* src, const SDL_Rect& part, SDL_Surface* target,
                              const SDL_Rect& dst);

// Draws `part` of a source of rows in `format` into `dst` of `target`, as
// copyLikeSoftwareRenderer does. Colour and alpha mods are none; `blend` is
// the blend mode. False when a row could not be had (what was drawn by then
// stays).
bool copyRowsLikeSoftwareRenderer(const SourceRow& row, std::uint32_t format, SDL_BlendMode blend,
                                  const SDL_Rect& part, SDL_Surface* target, const SDL_Rect& dst);

}  // namespace engine
