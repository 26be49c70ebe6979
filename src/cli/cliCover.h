// cliCover: the cover program velmora-cover as a helper process of velmora-cli. It is started
// before the first text is converted, so that its browser gets ready meanwhile, and photographs
// one cover page after the other.
#pragma once

#include "common/unitImage.h"

#include <string>
#include <sys/types.h>

class TBookObject;

class TCoverProgram {
public:
    TCoverProgram() = default;
    // Closes the program's input, which ends it; one that does not end in time is killed.
    ~TCoverProgram();
    TCoverProgram(const TCoverProgram&) = delete;
    TCoverProgram& operator=(const TCoverProgram&) = delete;

    // Starts velmora-cover from beside this program; false when there is none or it cannot start.
    bool Start();
    bool Running() const { return FPid > 0; }
    // Writes Book's cover page into a private folder and has it photographed into Target within
    // TimeoutMs. A program that does not answer in time is killed and makes no more covers.
    bool MakeCover(TBookObject& Book, TImage& Target, int TimeoutMs);

private:
    void Stop(bool Kill);

    pid_t FPid = -1;
    // Our end of the socket the program reads its jobs from and answers on.
    int FSocket = -1;
};

// The path of velmora-cover beside the running program; empty when there is none.
std::string CoverProgramPath();
