#pragma once

#include <QCursor>

// The pointing hand over the advertisement links: our own 32x32 picture, a white glove with
// the index finger up and a dark-blue cuff, so it looks the same on every desktop.
namespace HandCursor {

// Column and row of the fingertip, where the click lands.
constexpr int hotSpotX = 12;
constexpr int hotSpotY = 1;

QCursor cursor();

} // namespace HandCursor
