// The one source of the executable that builds the executables' precompiled header.
int main() { return 0; }
