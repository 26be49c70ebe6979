// unitOffscreenCover: covers for a program without windows (velmora-cli): Qt is started offscreen
// on the first cover, with the cover window, and both are kept until the program ends.
#pragma once

class TBookObject;

// Makes Book's cover into Book.Picture as the windowed import does; false when it cannot (the
// import then keeps the default cover). For a process that makes no QApplication of its own: the
// first call makes one on the offscreen platform, whatever QT_QPA_PLATFORM says; when another
// QApplication exists, the answer is false.
bool MakeOffscreenCover(TBookObject& Book);
