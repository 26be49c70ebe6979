// unitMemory: how the programs take memory from the system.
#pragma once

// Makes large blocks (a book's text, a compressed body, a window of lines) come straight from the
// system and go back to it as soon as they are freed. The C library would otherwise raise its
// threshold once the first such block is freed and serve the later ones from its heap, which keeps
// their memory after they are gone: an import of a 50 MB text held some 28 MB more at its peak.
// Called first thing by each program.
void ReturnLargeBlocksToTheSystem();
