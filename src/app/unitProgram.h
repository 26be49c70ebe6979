// unitProgram: the one place that wires the windowed program. It makes every window in its order
// and hands each its collaborators -- the reader window and its place to the library manager, the
// library manager and the about box to the reader, the dialogs and windows to the import's
// person-facing side -- so no window finds another by itself. velmora/main.cpp makes one between
// the settings and the message loop; window tests and benchmarks make one to run the program as it
// is.
#pragma once

#include <memory>
#include <vector>

class QWidget;
class TfrmBooksMan;
class TfrmMain;

class TProgramWindows {
public:
    // The windows in their order, wired; the main window covers the screen, the splash shows, the
    // import's windowed side is installed and every window is put into the interface language.
    TProgramWindows();
    // Uninstalls the import's side, then lets the windows go in the reverse order.
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows&) = delete;
    TProgramWindows& operator=(const TProgramWindows&) = delete;

    TfrmMain& Main() const;
    TfrmBooksMan& BooksMan() const;
    // Every window the program made, in its order.
    std::vector<QWidget*> Windows() const;

private:
    struct TWindows;
    std::unique_ptr<TWindows> F;
};
