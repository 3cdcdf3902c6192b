// Holds one Wine process open for the length of a test run, so Wine's services start once
// instead of once per test program. The suite ends it by its process id.
#include <windows.h>

int main() {
    Sleep(INFINITE);
}
