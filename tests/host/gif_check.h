// Reading back an animated GIF for the tests: each image as written, and the picture a
// player shows from each image's start.
#pragma once

#include "host/image/png_write.h"

#include <gif_lib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace test_gif {

// Turns a GIF into plain values that a test can compare. giflib decodes the whole file first, then
// read_gif paints the images in order onto one canvas and stores a copy of that canvas with each
// image, along with its start time. The start times are running sums of the delays, and Read::at
// relies on their rising order to find the picture on screen at a moment. The fields are complete
// only when ok is set; on failure error says why.
struct Image {
    int left = 0, top = 0, width = 0, height = 0;
    bool local_map = false;
    int transparent = -1;         // the transparent index, or -1
    int transparent_pixels = 0;   // pixels that show what was there before
    int delay = 0;                // hundredths
    int start = 0;                // hundredths from the start of the animation
    std::vector<host::Rgb> shown; // the whole picture once this image is drawn
};

struct Read {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<host::Rgb> global;
    bool loops = false; // a NETSCAPE2.0 extension
    std::vector<Image> images;
    int total = 0; // hundredths

    // The picture shown at `hundredths` from the start.
    const std::vector<host::Rgb>* at(int hundredths) const {
        // The last image that has started wins. With delays of 4, 2 and 2 the starts are 0, 4 and
        // 6, so 5 gives the second image, and anything from 6 on gives the third, even past total.
        // An image with no delay shares its start with the next one and is passed over. The result
        // is null when no image has started, and it points into this Read, so it must not outlive
        // it.
        const std::vector<host::Rgb>* shown = nullptr;
        for (const Image& image : images) {
            if (image.start <= hundredths) {
                shown = &image.shown;
            }
        }
        return shown;
    }
};

// A missing map gives an empty list, so a GIF without a global map needs no special case in
// read_gif.
inline std::vector<host::Rgb> colours(const ColorMapObject* map) {
    std::vector<host::Rgb> out;
    if (map) {
        for (int i = 0; i < map->ColorCount; ++i) {
            out.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
        }
    }
    return out;
}

inline Read read_gif(const std::filesystem::path& path) {
    Read result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        result.error = GifErrorString(error);
        return result;
    }
    // DGifOpenFileName reads only the start of the file; the images and their extension blocks are
    // in memory once DGifSlurp has succeeded.
    if (DGifSlurp(gif) != GIF_OK) {
        result.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.global = colours(gif->SColorMap);
    std::vector<host::Rgb> canvas(static_cast<std::size_t>(result.width * result.height),
                                  host::Rgb{});
    int clock = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        for (int e = 0; e < saved.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = saved.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
                result.loops = true;
            }
        }
        // An image without a graphics control block gets giflib's defaults: no delay, unspecified
        // disposal and -1 as the transparent index.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        Image image;
        image.left = saved.ImageDesc.Left;
        image.top = saved.ImageDesc.Top;
        image.width = saved.ImageDesc.Width;
        image.height = saved.ImageDesc.Height;
        image.local_map = saved.ImageDesc.ColorMap != nullptr;
        image.delay = control.DelayTime;
        image.transparent = control.TransparentColor;
        // The canvas is carried from one image to the next and never restored, so a disposal mode
        // that clears or rewinds it would make the later pictures wrong.
        if (control.DisposalMode != DISPOSE_DO_NOT &&
            control.DisposalMode != DISPOSAL_UNSPECIFIED) {
            result.error = "image " + std::to_string(i) + " is disposed of";
            DGifCloseFile(gif, &error);
            return result;
        }
        image.start = clock;
        // Checked before any pixel is painted, because the canvas index below has no bounds check
        // of its own.
        if (image.left + image.width > result.width || image.top + image.height > result.height) {
            result.error = "image " + std::to_string(i) + " reaches outside the screen";
            DGifCloseFile(gif, &error);
            return result;
        }
        std::vector<host::Rgb> map =
            image.local_map ? colours(saved.ImageDesc.ColorMap) : result.global;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                GifByteType index = saved.RasterBits[y * image.width + x];
                // The index is an unsigned byte, so it never equals -1 and an image without
                // transparency paints all its pixels.
                if (index == image.transparent) {
                    ++image.transparent_pixels;
                    continue; // what the images before left shows through
                }
                // An index past the end of the map paints the odd colour 1, 2, 3, which makes a
                // comparison with the expected picture fail instead of reading outside the map.
                canvas[static_cast<std::size_t>((image.top + y) * result.width + image.left + x)] =
                    index < map.size() ? map[index] : host::Rgb{1, 2, 3};
            }
        }
        image.shown = canvas;
        clock += control.DelayTime;
        result.images.push_back(std::move(image));
    }
    result.total = clock;
    DGifCloseFile(gif, &error);
    result.ok = true;
    return result;
}

} // namespace test_gif
