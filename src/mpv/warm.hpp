#pragma once
// The built-in player's renderer readied while the window is quiet, and the count of pictures
// the players draw (the frame log's). Beside `warm_pool` (mpv/video.hpp), which readies the
// first texture. All on the UI thread, with the window's OpenGL context current.
#include <cstdint>

#include "mpv/video.hpp"

namespace tulvitv::mpv {

// Readies the renderer of the first player, one step a call. A software OpenGL driver builds
// the code of the player's shaders (and its own sampling code) when a picture is first drawn: a
// few hundred milliseconds of the UI thread, which the frame that first showed a stream's
// picture used to pay. The first call opens a throw-away player on a small picture made here (a
// frame of 8-bit 4:2:0 video, as most streams are); a later call, once it is decoded, paints it
// at w × h into the pool's texture, as a picture watched full-window is painted, and lets the
// player go. The driver keeps what it built for the process (and on disk, in its shader cache),
// so the first real picture pays only for the player's own programs. Its player's repaints bring
// the frames after which the window, quiet again, calls once more. True while steps remain.
// Once an instance has opened, or after 10 s without a picture, calls do nothing; an instance
// that opens meanwhile ends the warm-up first.
bool warm_up(const Host& host, int32_t w, int32_t h);
// Lets a warm-up's player go (the window's exit, while its GL context is still current).
void end_warm_up();

// The players' renders of a decoded picture (those once a player knows its picture's size)
// since the last call, a warm-up's not counted: the frame log's count of a frame's video
// pictures.
uint32_t take_pictures_drawn();

}  // namespace tulvitv::mpv
