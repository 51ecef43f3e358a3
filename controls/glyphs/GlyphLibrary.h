#pragma once
// The glyph library of the suite: button pictures by number. Each picture is a strip of two
// square images, the normal one and the one a disabled button shows.
//
// Numbers with pictures: 8 look-up (magnifying glass), 9 date (calendar), 11 phrase (note
// with text lines), 28 first, 29 prior, 30 next, 31 last, 39 person. The pictures are drawn
// for this program (no outside artwork).
#include "platform/vcl/Graphics.h"

// The highest picture number of the library.
int GetMaxBmpID();
// Loads picture `id` into the bitmap; false (bitmap unchanged) when there is no picture of
// that number.
bool LoadBmp(vcl::TBitmap& bitmap, int id);
