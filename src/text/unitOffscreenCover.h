// unitOffscreenCover: covers for a program without windows (velmora-cover): Qt is started offscreen
// on the first cover, with the cover window, and both are kept until the program ends.
#pragma once

#include "common/unitImage.h"

#include <string>

// Photographs PageFile, a cover page written by WriteCoverPageTo, into the 160 x 120 Target as the
// windowed import does; false when it cannot (Target then stays as it was). For a process that
// makes no QApplication of its own: the first call makes one on the offscreen platform, whatever
// QT_QPA_PLATFORM says; when another QApplication exists, the answer is false.
bool PhotographOffscreenCover(const std::string& PageFile, TImage& Target);
// Starts Qt offscreen with the cover window and its browser ahead of the first cover, so that the
// first cover takes no longer than the others; false when the browser does not start.
bool StartOffscreenCovers();
