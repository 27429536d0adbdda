// Linked against the libraries knitwalk loads at run time (see cmake/Install.cmake); it
// does nothing itself.
int main() { return 0; }
