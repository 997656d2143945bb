// Shared by the planar tests: a headless machine on a manual clock, and
// direct views of the adapter's planes and registers.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "planar_mode.h"
#include "vga.h"

// A fresh headless machine whose clock moves a little at every port access,
// so the retrace waits end; then planar_set_mode(mode, width).
void start_planar(int16_t mode, int16_t width);

// The four planes as they are now, to compare with after an operation.
using Planes = std::vector<std::array<uint8_t, 65536>>;
Planes snapshot_planes();
// Every plane byte set to a value of its own (never one the tests draw with).
void fill_planes_with_background();
uint8_t background_byte(int plane, uint16_t offset);

// Pixel (x, y) of the page at page_offset, with the current row_bytes.
uint8_t& page_pixel(uint16_t page_offset, int x, int y);

uint16_t line_compare_register();  // the 10-bit value from 18h, 07h bit 4 and 09h bit 6
uint16_t start_address_register();
uint8_t pixel_panning_register();

// The bytes written to one port while the port log ran.
std::vector<uint8_t> writes_to(uint16_t port);

// Compares a rendered frame with the expected indices pixel for pixel; on a
// mismatch writes both as PNG files named after the test and reports the first
// differing pixel.
::testing::AssertionResult frames_match(const Frame& seen, const Frame& expected, const std::string& name);
