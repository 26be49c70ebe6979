// velmora-cli: the core of Velmora as commands, for scripts, batch work and tests.
#include <cstdio>

int main()
{
    std::fputs("usage: velmora-cli [--data-dir DIR] COMMAND ...\n", stderr);
    return 2;
}
