// What the in-process tests share: the hostkit stand-in host made from the
// record of the plug-in's code linked into them, and their pictures.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/host_abi.h"
#include "hostkit/stand_in_host.h"

// Makes `host` from the linked-in record, with frames of 32 x 32 up to
// max_w x max_h and two buffers of the largest frame between guard zones.
// Sends no message: the slider ranges stay as they are.
void start_test_host(StandInHost *host, int max_w, int max_h);

// Pixels of a w x h picture: smooth detail plus noise in the host's nominal
// range (y 0..4096, cb/cr -2048..2048), negative chroma included.
std::vector<PIXEL_YC> test_picture(int w, int h, uint32_t seed);

bool same_pixels(std::span<const PIXEL_YC> a, std::span<const PIXEL_YC> b);
