// The four-colour planar images that the icon record's gadget carries.
#pragma once

#include "codec/codec_context.h"

/// The pen (0 to 3) of a colour, from the top bits of its components.
uint8_t PenOfColour(uint8_t red, uint8_t green, uint8_t blue);

/// The planes of an image's pixels with the pens inverted the other way,
/// drawn in the same pass as its planar image, so that the selected image of
/// a one-image icon needs no second pass over the pixels. `pens` holds plane
/// 0 then plane 1 as an Image's plane block does. Mostly they are drawn
/// straight into a finished Image record from the free list (`image`), which
/// is then handed out as it is; when the free list had no room for it, they
/// are in a block of the general allocator. Either goes with this record
/// unless it was used; a record that shares the block of the image it was
/// drawn with goes with that block.
struct KeptPens {
    ExecIFace* exec = nullptr;
    IconIFace* icons = nullptr;
    FreeList* freeList = nullptr;
    Image* image = nullptr;
    bool imageShared = false;  // image lies in the normal image's block
    uint8_t* pens = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    ~KeptPens() {
        if (imageShared) return;
        if (image != nullptr) {
            icons->FreeFree(freeList, image);
        } else if (pens != nullptr) {
            exec->FreeVec(pens);
        }
    }
};

/// The bytes one planar image of width x height takes (its Image record and
/// planes), rounded so that a second one may follow it; 0 when too large.
uint32_t PlanarImageStride(uint32_t width, uint32_t height);

/// The ways the planes are drawn, each to the same bytes: plain code, byte
/// shuffles sixteen pixels to a step, and the same shuffles in AVX's
/// encoding. A load takes the best one the processor has; tests draw with
/// each one it runs.
enum class PlanePass { Plain, Shuffles, ShufflesAvx };
PlanePass BestPlanePass();
bool PlanePassRuns(PlanePass pass);

/// Builds a two-plane Image of the context's current image from freeList and
/// stores it in *destination; inverted turns each colour's pen p into 3 - p
/// (transparent pixels stay pen 0). The bits past the width at the end of
/// each row are clear. With `keep`, the planes of the opposite inversion stay
/// in it for BuildInvertedPlanarImage. False, with *destination untouched and
/// everything taken given back, when memory ran out.
bool BuildPlanarImage(CodecContext* context, void** destination, bool inverted, KeptPens* keep = nullptr,
                      PlanePass pass = BestPlanePass());

/// The inverted planar image of the pixels whose planes `kept` holds (which
/// it uses up), or of the context's current image when it holds none.
bool BuildInvertedPlanarImage(CodecContext* context, KeptPens* kept, void** destination);
