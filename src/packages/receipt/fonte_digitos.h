#pragma once

// Bitmap of the digits drawn under the bars: Open Sans Regular rasterised once at 24 px without
// anti-aliasing, so the bar code image is the same on every machine and needs no font database.
namespace FonteDigitos {

constexpr int largura = 13;
constexpr int altura = 17;

// Whether the pixel (x, y) of `digito` (0-9) is ink.
bool pixel(int digito, int x, int y);

} // namespace FonteDigitos
